// Helpers of the conduit tests: an event recorder with time-limited waits,
// frames built by hand (independently of the parser under test), blocking
// raw sockets as peers, and process resource figures.
#ifndef CONDUIT_TESTS_CONDUIT_TEST_UTIL_H_
#define CONDUIT_TESTS_CONDUIT_TEST_UTIL_H_

#include <winsock2.h>
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "conduit/conduit.h"

namespace conduit_test {

// Generous: the machine is shared and Wine is slow to start sockets.
const DWORD kWaitMs = 20000;

struct Event {
  unsigned long id;
  long code;
  int error;
  std::string data;  // event 0: the bytes
  void* send_user;   // event 1: the user value of the send
  bool valid;
};

// Collects the events of every endpoint created with it as the user value.
class Recorder {
 public:
  static void Callback(unsigned long id, long code, int error, const char* data, unsigned len, bool valid,
                       void* user);

  // Called on the pool thread for each event, before it is recorded (e.g.
  // to echo).
  std::function<void(const Event&)> on_event;

  // Waits until `pred(events)` holds; false after timeout_ms.
  bool WaitUntil(const std::function<bool(const std::vector<Event>&)>& pred, DWORD timeout_ms = kWaitMs);
  // Waits for `count` events with `code` (of endpoint `id` unless 0).
  bool WaitCount(long code, size_t count, unsigned long id = 0, DWORD timeout_ms = kWaitMs);
  std::vector<Event> Of(long code, unsigned long id = 0);
  std::vector<Event> All();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// One data frame exactly as the wire format defines it.
std::string Frame(const std::string& payload, unsigned long flags = 0, bool corrupt_check = false);
uint16_t ReferenceCrc(const std::string& bytes);  // bit-by-bit CRC-16/CCITT-FALSE

// A blocking client socket of the test itself.
class RawClient {
 public:
  RawClient() = default;
  ~RawClient() { Close(); }
  bool Connect(unsigned short port);
  bool SendAll(const std::string& bytes);
  // Reads exactly n bytes within kWaitMs; false on close, error or time-out.
  bool ReadExactly(size_t n, std::string* out);
  // True when the peer has closed (reads 0 or fails) within timeout_ms.
  bool WaitClosed(DWORD timeout_ms = kWaitMs);
  void Abort();  // close with a reset (SO_LINGER 0)
  void Close();
  SOCKET socket() const { return s_; }

 private:
  SOCKET s_ = INVALID_SOCKET;
};

// The port a listener got.
unsigned short ListenerPort(KtIocpSockStreamModel& model, unsigned long listener);
// A port that nothing listens on (bound and closed again).
unsigned short ClosedPort();

// Process figures: handles (all kinds) and private committed bytes.
int HandleCount();
size_t PrivateBytes();

// Winsock for the test program's own sockets.
class WinsockScope {
 public:
  WinsockScope();
  ~WinsockScope();
};

}  // namespace conduit_test

#endif  // CONDUIT_TESTS_CONDUIT_TEST_UTIL_H_
