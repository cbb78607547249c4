// Shared by the channel tests: a recording listener, a fixture with a
// listener loop on the test thread and the IO named thread, log capture,
// unique channel ids, and starting the peer program.
#ifndef KS_IPC_TESTS_IPC_TEST_SUPPORT_H_
#define KS_IPC_TESTS_IPC_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/lock.h"
#include "base/message_loop.h"
#include "base/message_loop_proxy.h"
#include "ipc/channel.h"
#include "ks_test/child_process.h"
#include "test_messages.h"

namespace ks {
namespace ipc {
namespace test {

// Collects what a channel reports; calls `notify` after each event.
class RecordingListener : public Channel::Listener {
 public:
  explicit RecordingListener(std::function<void()> notify) : notify_(std::move(notify)) {}

  bool OnMessageReceived(const Message& message) override;
  void OnChannelConnected(int32_t peer_pid) override;
  void OnChannelError() override;

  const std::vector<Message>& messages() const { return messages_; }
  int32_t connected_pid() const { return connected_pid_; }
  int errors() const { return errors_; }

 private:
  std::function<void()> notify_;
  std::vector<Message> messages_;
  int32_t connected_pid_ = -1;
  int errors_ = 0;
};

// Captures the diagnostic log while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  bool Contains(const std::string& text) const;
  std::string Dump() const;

 private:
  struct Lines;
  std::shared_ptr<Lines> lines_;
};

class IpcTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the test thread's loop until `done()` holds (checked after every
  // listener event), at most 30 s. False on time-out.
  bool RunUntil(std::function<bool()> done);
  // A listener wired to RunUntil.
  std::unique_ptr<RecordingListener> NewListener();

  base::MessageLoop loop_;
  base::scoped_refptr<base::MessageLoopProxy> io_runner_;

 private:
  void Notify();
  std::function<bool()> done_;
};

// "ks_ipc_test.<pid>.<tag>.<n>", unique in the machine.
std::string UniqueChannelId(const std::string& tag);
std::wstring Wide(const std::string& ascii);

// Starts ks_ipc_test_peer.exe with `args`.
bool StartPeer(ks_test::ChildProcess* child, const std::vector<std::wstring>& args);

}  // namespace test
}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_TESTS_IPC_TEST_SUPPORT_H_
