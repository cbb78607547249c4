// Reliability under load: many connections at once, many connect / echo /
// close cycles with the process's handles and private bytes measured,
// hostile peers, and a model destroyed in the middle of traffic.
//
// CONDUIT_STRESS_SCALE (compile definition) multiplies the cycle counts:
// 1 in the normal suite, larger in the soak build.
#include <gtest/gtest.h>

#include <stdio.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "conduit/conduit.h"
#include "conduit_test_util.h"

#ifndef CONDUIT_STRESS_SCALE
#define CONDUIT_STRESS_SCALE 1
#endif

// The soak build's tests get their own suite name, so the two programs'
// tests stay apart in ctest (labels are set by test name).
#if CONDUIT_STRESS_SCALE > 1
#define CONDUIT_STRESS_SUITE SoakTest
#else
#define CONDUIT_STRESS_SUITE StressTest
#endif
#define CONDUIT_STRESS_TEST_(suite, name) TEST(suite, name)
#define STRESS_TEST(name) CONDUIT_STRESS_TEST_(CONDUIT_STRESS_SUITE, name)

namespace {

using conduit_test::Event;
using conduit_test::Frame;
using conduit_test::RawClient;
using conduit_test::Recorder;

const unsigned long kFail = 0xFFFFFFFFul;

// A framed echo server plus a client side on one model, with counters
// instead of recorded events (thousands of them).
// Declare it before the model: the model's teardown may still call it.
class Echo {
 public:
  // The monitor never trims the pool: a trim closes pending accepts that
  // have no peer yet, and a peer arriving just between that check and the
  // close is reset (inherent in trimming by closing; a loaded machine makes
  // it happen now and then). The trimming has tests of its own.
  void Start(KtIocpSockStreamModel* model, unsigned long pool = 64) {
    model_ = model;
    listener_ = model_->Listen("127.0.0.1", 0, &Echo::ServerCallback, this, pool, false, INFINITE,
                               KtSockStreamParser::DefaultParser());
    port_ = conduit_test::ListenerPort(*model_, listener_);
  }
  unsigned short port() const { return port_; }

  unsigned long Connect() {
    return model_->Connect("127.0.0.1", port_, &Echo::ClientCallback, this, conduit_test::kWaitMs, nullptr, 0,
                           KtSockStreamParser::DefaultParser());
  }

  std::atomic<int> accepted{0}, received{0}, echo_send_errors{0}, server_closed{0}, server_close_errors{0};
  std::atomic<int> connected{0}, connect_failed{0}, echoed{0}, echo_mismatch{0}, client_closed{0};
  HANDLE progress = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::string expected = "ping";

  ~Echo() { CloseHandle(progress); }

  // Waits until `counter` reaches `target`.
  bool WaitFor(const std::atomic<int>& counter, int target, DWORD timeout_ms = 60000) {
    const DWORD start = GetTickCount();
    while (counter < target) {
      if (GetTickCount() - start > timeout_ms) return false;
      WaitForSingleObject(progress, 100);
    }
    return true;
  }

 private:
  static void ServerCallback(unsigned long id, long code, int error, const char* data, unsigned len, bool,
                             void* user) {
    Echo* self = static_cast<Echo*>(user);
    if (code == 0) {
      ++self->received;
      if (self->model_->Send(id, data, len, nullptr) != 0) ++self->echo_send_errors;
    }
    if (code == 1 && error != 0) ++self->echo_send_errors;
    if (code == 2) ++self->accepted;
    if (code == 4) {
      ++self->server_closed;
      if (error != 0 && error != 10054) ++self->server_close_errors;
    }
    SetEvent(self->progress);
  }
  static void ClientCallback(unsigned long id, long code, int error, const char* data, unsigned len, bool valid,
                             void* user) {
    Echo* self = static_cast<Echo*>(user);
    if (code == 3) ++(error ? self->connect_failed : self->connected);
    if (code == 0) {
      if (!valid || std::string(data, len) != self->expected) ++self->echo_mismatch;
      ++self->echoed;
    }
    if (code == 4) ++self->client_closed;
    SetEvent(self->progress);
  }

  KtIocpSockStreamModel* model_ = nullptr;
  unsigned long listener_ = 0;
  unsigned short port_ = 0;
};

STRESS_TEST(ThousandConnectionsAtOnce) {
  conduit_test::WinsockScope winsock;
  Echo echo;
  KtIocpSockStreamModel model;
  echo.Start(&model);
  const int kConnections = 1000;
  std::vector<unsigned long> ids;
  for (int i = 0; i < kConnections; ++i) {
    ids.push_back(echo.Connect());
    ASSERT_NE(kFail, ids.back()) << i << ": " << DARULastError();
  }
  ASSERT_TRUE(echo.WaitFor(echo.connected, kConnections)) << echo.connected << " connected, "
                                                          << echo.connect_failed << " failed";
  ASSERT_TRUE(echo.WaitFor(echo.accepted, kConnections));
  // All open at the same time; now each one echoes.
  for (unsigned long id : ids) ASSERT_EQ(0, model.Send(id, "ping", 4, nullptr));
  ASSERT_TRUE(echo.WaitFor(echo.echoed, kConnections)) << echo.echoed;
  EXPECT_EQ(0, echo.echo_mismatch.load());
  for (unsigned long id : ids) EXPECT_EQ(0, model.Disconnect(id));
  ASSERT_TRUE(echo.WaitFor(echo.server_closed, kConnections));
  EXPECT_EQ(0, echo.server_close_errors.load());
  EXPECT_EQ(0, echo.client_closed.load());  // local disconnects raise nothing
}

// Connect, echo and close in a few parallel chains; the process's handles
// and private bytes must stay level once the pools have warmed up.
STRESS_TEST(ConnectEchoCloseCycles) {
  conduit_test::WinsockScope winsock;
  Echo echo;
  KtIocpSockStreamModel model;
  echo.Start(&model, 8);
  const int kChains = 8;
  const int kCycles = 400 * CONDUIT_STRESS_SCALE;
  const int kWarmUp = kCycles / 5;
  int done = 0;
  int handles_warm = 0;
  size_t private_warm = 0;
  while (done < kCycles) {
    const int batch = std::min(kChains, kCycles - done);
    const int connected_before = echo.connected;
    const int echoed_before = echo.echoed;
    const int closed_before = echo.server_closed;
    std::vector<unsigned long> ids;
    for (int i = 0; i < batch; ++i) ids.push_back(echo.Connect());
    ASSERT_TRUE(echo.WaitFor(echo.connected, connected_before + batch)) << "cycle " << done;
    for (unsigned long id : ids) ASSERT_EQ(0, model.Send(id, "ping", 4, nullptr));
    ASSERT_TRUE(echo.WaitFor(echo.echoed, echoed_before + batch))
        << "cycle " << done << ": " << echo.accepted << " accepted, " << echo.received << " received, "
        << echo.echo_send_errors << " echo send errors, " << echo.echoed << " echoed, " << echo.client_closed
        << " client closes, " << echo.server_closed << " server closes";
    for (unsigned long id : ids) ASSERT_EQ(0, model.Disconnect(id));
    ASSERT_TRUE(echo.WaitFor(echo.server_closed, closed_before + batch)) << "cycle " << done;
    done += batch;
    if (done >= kWarmUp && handles_warm == 0) {
      handles_warm = conduit_test::HandleCount();
      private_warm = conduit_test::PrivateBytes();
    }
  }
  EXPECT_EQ(0, echo.connect_failed.load());
  EXPECT_EQ(0, echo.echo_mismatch.load());
  // Let the last disconnects finish their recycling before measuring.
  Sleep(500);
  const int handles_end = conduit_test::HandleCount();
  const size_t private_end = conduit_test::PrivateBytes();
  printf("[ figures  ] %d cycles: handles %d after warm-up, %d at the end; private bytes %zu KiB -> %zu KiB\n",
         kCycles, handles_warm, handles_end, private_warm / 1024, private_end / 1024);
  // The system's thread pool adds and drops a few threads (and their
  // handles) with the load; a leak of one handle per cycle would show as
  // hundreds.
  EXPECT_LE(handles_end, handles_warm + 32);
  EXPECT_LE(private_end, private_warm + 4 * 1024 * 1024);
}

// Peers that send garbage, broken frames and resets. The server must keep
// serving, report only the documented errors and never crash.
STRESS_TEST(HostilePeers) {
  conduit_test::WinsockScope winsock;
  Recorder server;  // outlives the model, whose teardown may still call it
  KtIocpSockStreamModel model;
  server.on_event = [&](const Event& e) {
    if (e.code == 0) model.Send(e.id, e.data.data(), static_cast<unsigned>(e.data.size()), nullptr);
  };
  const unsigned long listener = model.Listen("127.0.0.1", 0, &Recorder::Callback, &server, 8, false, 500,
                                              KtSockStreamParser::DefaultParser());
  const unsigned short port = conduit_test::ListenerPort(model, listener);
  std::mt19937 rng(77);
  const int kPeers = 60 * CONDUIT_STRESS_SCALE;
  for (int i = 0; i < kPeers; ++i) {
    RawClient peer;
    ASSERT_TRUE(peer.Connect(port));
    // Misbehave only once accepted (a peer reset while still queued is
    // dropped without an event).
    ASSERT_TRUE(server.WaitCount(2, i + 1));
    std::string bytes;
    switch (i % 5) {
      case 0:  // random bytes
        bytes.resize(1 + rng() % 5000);
        for (char& c : bytes) c = static_cast<char>(rng());
        break;
      case 1:  // a huge announced length, then silence
        bytes = std::string("\xF0\xFF\xFF\x7F\0\0\0\0", 8);
        break;
      case 2:  // short length fields
        bytes = std::string("\x03\0\0\0\0\0\0\0", 8) + "abc";
        break;
      case 3:  // good frames, corrupt CRC, half a frame
        bytes = Frame("good") + Frame("bad crc", 1, true) + Frame("half").substr(0, 7);
        break;
      case 4:  // endless control frames
        for (int k = 0; k < 500; ++k) bytes += std::string("\x04\0\0\0\x02\0\0\0", 8);
        break;
    }
    peer.SendAll(bytes);
    if (rng() % 2) peer.Abort();
  }
  // Every one of them ends, with a documented error.
  ASSERT_TRUE(server.WaitCount(4, kPeers)) << server.Of(4).size() << " closed of " << server.Of(2).size() << " accepted";
  for (const Event& e : server.Of(4)) {
    EXPECT_TRUE(e.error == 0 || e.error == 10054 || e.error == 13 || e.error == 10040 || e.error == 64)
        << e.error;
  }
  // And the listener still serves an honest client.
  RawClient honest;
  ASSERT_TRUE(honest.Connect(port));
  ASSERT_TRUE(honest.SendAll(Frame("still here")));
  std::string reply;
  ASSERT_TRUE(honest.ReadExactly(Frame("still here").size(), &reply));
  EXPECT_EQ(Frame("still here"), reply);
}

STRESS_TEST(DestroyedInTheMiddleOfTraffic) {
  conduit_test::WinsockScope winsock;
  for (int round = 0; round < 3 * CONDUIT_STRESS_SCALE; ++round) {
    Echo echo;
    std::unique_ptr<KtIocpSockStreamModel> model(new KtIocpSockStreamModel());
    echo.Start(model.get());
    echo.expected = std::string(20000, 'e');
    std::vector<unsigned long> ids;
    for (int i = 0; i < 200; ++i) ids.push_back(echo.Connect());
    ASSERT_TRUE(echo.WaitFor(echo.connected, 100));  // some still connecting
    for (unsigned long id : ids) {
      for (int k = 0; k < 5; ++k) model->Send(id, echo.expected.data(), 20000, nullptr);
    }
    model.reset();
  }
}

}  // namespace
