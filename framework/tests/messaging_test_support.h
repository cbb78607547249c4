// Shared by the messaging tests: an inbox that a listener fills, the peer
// program, unique service names and small helpers around the exported
// functions.
#ifndef KS_FRAMEWORK_TESTS_MESSAGING_TEST_SUPPORT_H_
#define KS_FRAMEWORK_TESTS_MESSAGING_TEST_SUPPORT_H_

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ks_test/child_process.h"

namespace ks_messaging_test {

// Generous limit for anything another process or thread does for a test.
constexpr DWORD kWaitMs = 60000;

// "ks_msg_test." + this process's id + "." + tag + "." + counter.
std::string UniqueServiceName(const std::string& tag);

// One received message.
struct Received {
  int32_t source;
  std::string text;  // the bytes, without the final zero byte
  size_t size;       // the bytes as received, zero included
};

// Collects what a listener receives; `Listener` is the callback and the
// inbox its user data. Messages arrive on the EVENT thread.
class Inbox {
 public:
  static bool __cdecl Listener(void* user_data, int32_t source, const void* data, uint32_t size, void** reply,
                               uint32_t* reply_size);
  static void __cdecl Status(void* user_data, void* service, int32_t status);

  // Waits until `done` holds over the messages (checked after each
  // arrival), at most kWaitMs; false on time-out.
  bool WaitFor(const std::function<bool(const std::vector<Received>&)>& done);
  // Waits for a message with exactly this text.
  bool WaitForText(const std::string& text);
  // Waits until `count` status reports arrived.
  bool WaitForStatus(size_t count);
  std::vector<Received> messages();
  std::vector<int32_t> statuses();
  // Whether the listener saw the reply outputs preset to null and 0.
  bool replies_preset() const { return replies_preset_; }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Received> messages_;
  std::vector<int32_t> statuses_;
  bool replies_preset_ = true;
};

// Sends `text` with its zero byte.
int SendText(int target, const std::string& text);

// The peer program (ks_messaging_test_peer.exe) running one mode.
class Peer {
 public:
  Peer() = default;
  ~Peer();

  // Starts `mode` on `service` with `extra` arguments; for the modes that
  // connect, waits until the peer is connected and reads its id. False on
  // failure (the test should stop).
  bool Start(const std::string& mode, const std::string& service, const std::vector<std::wstring>& extra = {});
  // Starts a mode that ends by itself and waits for its exit code.
  static int Run(const std::string& mode, const std::string& service, const std::vector<std::wstring>& extra = {});

  int32_t id() const { return id_; }
  DWORD pid() const { return child_.pid(); }
  ks_test::ChildProcess& child() { return child_; }

 private:
  ks_test::ChildProcess child_;
  int32_t id_ = -1;
  HANDLE ready_ = nullptr;
  std::wstring id_file_;
};

// A marker text no other message of the test uses.
std::string Marker(const std::string& tag);

}  // namespace ks_messaging_test

#endif  // KS_FRAMEWORK_TESTS_MESSAGING_TEST_SUPPORT_H_
