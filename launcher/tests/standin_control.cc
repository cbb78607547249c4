#include "standin_control.h"

#include <gtest/gtest.h>

#include <atomic>

#include "ks_test/bin_dir.h"
#include "standin_signals.h"

namespace ks_launcher_test {

namespace {

// The count starts at 0 and can reach 1000, so a signal given before anyone waits is kept as a
// count rather than lost.
HANDLE MakeSemaphore(const std::wstring& name) {
  return CreateSemaphoreW(nullptr, 0, 1000, name.c_str());
}

// If creating the object failed, the handle is null and the wait reads as a timeout instead of
// waiting on nothing.
bool Wait(HANDLE handle, DWORD timeout_ms) {
  return handle && WaitForSingleObject(handle, timeout_ms) == WAIT_OBJECT_0;
}

}  // namespace

StandinSignals::StandinSignals() {
  // The counter keeps two sets in one process apart: the first uses "-0-" and the second "-1-".
  static std::atomic<unsigned> counter{0};
  prefix_ = L"Local\\ks-launcher-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter++) + L"-";
  client_started_ = MakeSemaphore(prefix_ + ks_standin::kClientStarted);
  updater_started_ = MakeSemaphore(prefix_ + ks_standin::kUpdaterStarted);
  holder_ready_ = MakeSemaphore(prefix_ + ks_standin::kHolderReady);
  message_received_ = MakeSemaphore(prefix_ + ks_standin::kMessageReceived);
  client_at_gate_ = MakeSemaphore(prefix_ + ks_standin::kClientAtGate);
  stop_ = CreateEventW(nullptr, TRUE, FALSE, (prefix_ + ks_standin::kStop).c_str());
  // The environment variable belongs to the whole process, so children started afterwards follow
  // the set created last.
  SetEnvironmentVariableW(L"KS_STANDIN_EVENTS", prefix_.c_str());
}

StandinSignals::~StandinSignals() {
  StopAll();
  for (HANDLE h : {client_started_, updater_started_, holder_ready_, message_received_,
                   client_at_gate_, client_gate_, stop_})
    if (h) CloseHandle(h);
}

void StandinSignals::CloseClientGate() {
  // The gate event is created on first use; ResetEvent also closes again a gate that was opened
  // before.
  if (!client_gate_)
    client_gate_ = CreateEventW(nullptr, TRUE, FALSE, (prefix_ + ks_standin::kClientGate).c_str());
  ResetEvent(client_gate_);
}

void StandinSignals::OpenClientGate() {
  if (client_gate_) SetEvent(client_gate_);
}

bool StandinSignals::WaitClientAtGate(DWORD timeout_ms) { return Wait(client_at_gate_, timeout_ms); }

bool StandinSignals::WaitClientStarted(DWORD timeout_ms) {
  return Wait(client_started_, timeout_ms);
}
bool StandinSignals::WaitUpdaterStarted(DWORD timeout_ms) {
  return Wait(updater_started_, timeout_ms);
}
bool StandinSignals::WaitHolderReady(DWORD timeout_ms) { return Wait(holder_ready_, timeout_ms); }
bool StandinSignals::WaitMessageReceived(DWORD timeout_ms) { return Wait(message_received_, timeout_ms); }

void StandinSignals::Track(DWORD pid) {
  if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid)) tracked_.push_back(process);
}

void StandinSignals::StopAll() {
  // The gate opens first, so a client held at a closed gate is not left waiting there while
  // StopAll waits for it.
  OpenClientGate();
  SetEvent(stop_);
  for (HANDLE process : tracked_) {
    // Each tracked process gets up to kStandinWaitMs; its handle is closed whether or not it
    // ended.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, kStandinWaitMs))
        << "a stand-in did not stop";
    CloseHandle(process);
  }
  tracked_.clear();
}

MutexHolder::MutexHolder(StandinSignals* signals, const std::vector<std::wstring>& names,
                         const std::wstring& exe) {
  std::wstring command =
      ks_test::QuoteArg(exe.empty() ? ks_test::BinPath(L"kestro.exe") : exe) + L" -hold";
  for (const std::wstring& name : names) command += L" " + ks_test::QuoteArg(name);
  child_ = std::make_unique<ks_test::ChildProcess>();
  // On failure nothing is tracked, and the holder holds no names.
  if (!child_->Start(command)) {
    ADD_FAILURE() << "the mutex holder did not start";
    return;
  }
  // The holder is tracked before the ready wait, so StopAll waits for it even if it never signals
  // ready.
  signals->Track(child_->pid());
  EXPECT_TRUE(signals->WaitHolderReady()) << "the mutex holder did not get ready";
}

std::vector<ks_standin::Record> RecordsOf(const std::wstring& exe) {
  return ks_standin::ReadRecords(ks_standin::RecordPathFor(exe));
}

std::vector<ks_standin::MessageRecord> MessagesOf(const std::wstring& exe) {
  return ks_standin::ReadMessageRecords(ks_standin::MessagesPathFor(exe));
}

}  // namespace ks_launcher_test
