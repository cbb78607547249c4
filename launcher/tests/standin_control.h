// Steering the stand-in programs (tools/standin_client, tools/standin_updater)
// from a test: a private set of their signals, mutex holders, and the
// records they leave.
#ifndef KS_LAUNCHER_TESTS_STANDIN_CONTROL_H_
#define KS_LAUNCHER_TESTS_STANDIN_CONTROL_H_

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ks_test/child_process.h"
#include "standin_record.h"

namespace ks_launcher_test {

// Generous limit for anything a stand-in does in answer to a test, so a
// loaded machine never fails a test by slowness.
constexpr DWORD kStandinWaitMs = 60000;

// A set of stand-in signals under a prefix no other test uses. Creating it
// points KS_STANDIN_EVENTS of this process at the prefix, so every stand-in
// started from now on, directly or through a launcher, answers to it.
// Destroying it stops those stand-ins and waits for the tracked ones to end.
class StandinSignals {
 public:
  StandinSignals();
  ~StandinSignals();
  StandinSignals(const StandinSignals&) = delete;
  StandinSignals& operator=(const StandinSignals&) = delete;

  bool WaitClientStarted(DWORD timeout_ms = kStandinWaitMs);
  bool WaitUpdaterStarted(DWORD timeout_ms = kStandinWaitMs);
  bool WaitHolderReady(DWORD timeout_ms = kStandinWaitMs);
  // One message a stand-in client's service recorded.
  bool WaitMessageReceived(DWORD timeout_ms = kStandinWaitMs);
  // Whether a client start was signalled already (without waiting).
  bool ClientStartedNow() { return WaitClientStarted(0); }

  // Makes every stand-in client started from now on stop before it hosts
  // its services and takes its mutexes, until OpenClientGate.
  void CloseClientGate();
  void OpenClientGate();
  // A stand-in client stopped at the closed gate.
  bool WaitClientAtGate(DWORD timeout_ms = kStandinWaitMs);

  // Waits for process `pid` to end when the set is destroyed.
  void Track(DWORD pid);
  // Tells every stand-in of the set to end and waits for the tracked ones.
  void StopAll();

 private:
  std::wstring prefix_;
  HANDLE client_started_;
  HANDLE updater_started_;
  HANDLE holder_ready_;
  HANDLE message_received_;
  HANDLE client_at_gate_;
  HANDLE client_gate_ = nullptr;
  HANDLE stop_;
  std::vector<HANDLE> tracked_;
};

// A stand-in client in hold mode holding `names` (mutexes, and services as
// "serve:<name>") from construction until the signals are stopped.
class MutexHolder {
 public:
  // Fails the current test (and holds nothing) when the holder does not
  // become ready. `exe` is the stand-in to run (the build's by default);
  // its messages are recorded beside it.
  MutexHolder(StandinSignals* signals, const std::vector<std::wstring>& names,
              const std::wstring& exe = std::wstring());

 private:
  std::unique_ptr<ks_test::ChildProcess> child_;
};

// The stand-in records beside `exe`.
std::vector<ks_standin::Record> RecordsOf(const std::wstring& exe);
// The messages the stand-in at `exe` recorded.
std::vector<ks_standin::MessageRecord> MessagesOf(const std::wstring& exe);

}  // namespace ks_launcher_test

#endif  // KS_LAUNCHER_TESTS_STANDIN_CONTROL_H_
