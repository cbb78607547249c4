/*
 * Provides the helpers the channel tests share: a listener that records what a channel reports, a
 * fixture that owns the test thread's loop and starts the IO named thread, log capture, unique
 * channel ids and starting the peer program. Each RecordingListener from NewListener calls back
 * into IpcTest::Notify after each event, which quits the loop once the predicate passed to
 * RunUntil holds. SetUp must run before any ChannelProxy is built on io_runner_, and TearDown
 * drains the loop before the IO thread stops.
 */
#include "ipc_test_support.h"

#include <windows.h>

#include <atomic>

#include "base/chrome_thread.h"
#include "base/chrome_thread_runner.h"
#include "base/logging.h"
#include "ks_test/bin_dir.h"

namespace ks {
namespace ipc {
namespace test {

bool RecordingListener::OnMessageReceived(const Message& message) {
  // The event is stored before notify_ runs, so a RunUntil predicate checked in that callback
  // already sees it.
  messages_.push_back(message);
  notify_();
  return true;
}

void RecordingListener::OnChannelConnected(int32_t peer_pid) {
  connected_pid_ = peer_pid;
  notify_();
}

void RecordingListener::OnChannelError() {
  ++errors_;
  notify_();
}

struct LogCapture::Lines {
  base::Lock lock;
  std::vector<std::string> lines;
};

// The handler captures its own reference to Lines rather than this, so the storage it writes to is
// not tied to the LogCapture object's lifetime.
LogCapture::LogCapture() : lines_(std::make_shared<Lines>()) {
  std::shared_ptr<Lines> lines = lines_;
  base::SetLogMessageHandler([lines](int, const char*, int, const std::string& message) {
    base::AutoLock hold(lines->lock);
    lines->lines.push_back(message);
    return true;
  });
}

// Clearing the handler stops capture; captures therefore do not nest.
LogCapture::~LogCapture() { base::SetLogMessageHandler(nullptr); }

bool LogCapture::Contains(const std::string& text) const {
  base::AutoLock hold(lines_->lock);
  for (const std::string& line : lines_->lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string LogCapture::Dump() const {
  base::AutoLock hold(lines_->lock);
  std::string all;
  for (const std::string& line : lines_->lines) all += line + "\n";
  return all;
}

void IpcTest::SetUp() {
  ASSERT_EQ(base::ChromeThreadRunner::StartThread(base::ChromeThread::IO), 0);
  io_runner_ = base::ChromeThread::GetMessageLoopProxyForThread(base::ChromeThread::IO);
}

void IpcTest::TearDown() {
  // Let closing tasks posted by the test run before IO stops.
  loop_.RunUntilIdle();
  base::ChromeThreadRunner::ShutDownAllThreads();
}

void IpcTest::Notify() {
  // done_ is set only while RunUntil is running, so events outside it are just recorded.
  if (done_ && done_()) loop_.Quit();
}

bool IpcTest::RunUntil(std::function<bool()> done) {
  // Checked first because events that already happened will not call Notify again.
  if (done()) return true;
  done_ = std::move(done);
  // The 30 s timer outlives this call; once active is false a late timer neither quits a later run
  // nor writes to the gone timed_out.
  auto active = std::make_shared<bool>(true);
  bool timed_out = false;
  loop_.PostDelayedTask(KS_FROM_HERE, [this, active, &timed_out] {
    if (!*active) return;
    timed_out = true;
    loop_.Quit();
  }, base::TimeDelta::FromSeconds(30));
  loop_.Run();
  *active = false;
  done_ = nullptr;
  return !timed_out;
}

std::unique_ptr<RecordingListener> IpcTest::NewListener() {
  return std::make_unique<RecordingListener>([this] { Notify(); });
}

std::string UniqueChannelId(const std::string& tag) {
  static std::atomic<int> counter{0};
  // The process id keeps ids from different test processes apart and the counter keeps them apart
  // within one, e.g. "ks_ipc_test.812.good.0".
  return "ks_ipc_test." + std::to_string(GetCurrentProcessId()) + "." + tag + "." + std::to_string(counter++);
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

bool StartPeer(ks_test::ChildProcess* child, const std::vector<std::wstring>& args) {
  std::wstring command = ks_test::QuoteArg(ks_test::BinPath(L"ks_ipc_test_peer.exe"));
  for (const std::wstring& arg : args) command += L" " + ks_test::QuoteArg(arg);
  return child->Start(command);
}

}  // namespace test
}  // namespace ipc
}  // namespace ks
