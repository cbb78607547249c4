// Routing between processes: a server and two clients in three processes,
// the ids they get, every kind of target, and what happens when a server is
// missing, leaves, or its clients come and go.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "framework/zavaz_api.h"
#include "messaging_test_support.h"

namespace ks_messaging_test {
namespace {

std::wstring W(int32_t value) { return std::to_wstring(value); }
std::string S(int32_t value) { return std::to_string(value); }

// The texts that arrived from `source`, in order.
std::vector<std::string> From(const std::vector<Received>& messages, int32_t source) {
  std::vector<std::string> texts;
  for (const Received& m : messages) {
    if (m.source == source) texts.push_back(m.text);
  }
  return texts;
}

class RoutingTest : public ::testing::Test {
 protected:
  void TearDown() override { ZAVAZ_UnInitialize(); }
};

// This process is one client (T); the server (S) and the other client (B)
// are peers. Both peers report to T what their listeners receive, so T
// sees every delivery; a marker sent last on each path proves that nothing
// else is still on its way.
TEST_F(RoutingTest, ServerAndTwoClientsInThreeProcesses) {
  const std::string service = UniqueServiceName("route");
  Peer server;
  ASSERT_TRUE(server.Start("server", service));
  const int32_t s = server.id();
  EXPECT_EQ(static_cast<int32_t>(server.pid()) + 10000, s) << "the first server channel of its process";

  Inbox inbox;
  void* handle = ZAVAZ_Connect(2, service.c_str());
  ASSERT_NE(nullptr, handle);
  ASSERT_EQ(0, ZAVAZ_AddListener(handle, &Inbox::Listener, &inbox));
  const int32_t t = ZAVAZ_GetCommunicationID(handle);
  EXPECT_EQ(s + 1, t);

  Peer other;
  ASSERT_TRUE(other.Start("client", service, {L"--report", W(t)}));
  const int32_t b = other.id();
  EXPECT_EQ(s + 2, b);

  ASSERT_EQ(0, SendText(10000, "!report " + S(t)));
  ASSERT_EQ(0, SendText(10000, "to-server"));           // S gets it from T
  ASSERT_EQ(0, SendText(b, "to-b"));                    // B gets it from T, S does not
  ASSERT_EQ(0, SendText(-1, "to-all"));                 // B gets it, T and S do not
  ASSERT_EQ(0, SendText(t, "to-self"));                 // dropped by T itself
  ASSERT_EQ(0, SendText(s, "to-server-id"));            // no client has S's id: dropped
  ASSERT_EQ(0, SendText(10000, "!send " + S(b) + " s-to-b"));  // B gets it from S
  ASSERT_EQ(0, SendText(10000, "!send -1 s-to-all"));          // B and T get it from S
  ASSERT_EQ(0, SendText(10000, "!send " + S(s) + " s-to-self"));  // dropped by S
  ASSERT_EQ(0, SendText(b, "!send " + S(t) + " b-to-t"));         // T gets it from B
  ASSERT_EQ(0, SendText(b, "!send -1 b-to-all"));                 // T gets it from B, S does not
  const std::string server_marker = Marker("s");
  const std::string client_marker = Marker("b");
  ASSERT_EQ(0, SendText(10000, server_marker));
  ASSERT_EQ(0, SendText(b, client_marker));
  ASSERT_TRUE(inbox.WaitFor([&](const std::vector<Received>& messages) {
    const auto texts_s = From(messages, s);
    const auto texts_b = From(messages, b);
    return std::count(texts_s.begin(), texts_s.end(), "got " + S(t) + " " + server_marker) &&
           std::count(texts_b.begin(), texts_b.end(), "got " + S(t) + " " + client_marker);
  }));

  // B's messages to S go on B's own pipe: one more through it shows that
  // none of B's earlier ones is still on its way to S's listener.
  const std::string tail_marker = Marker("tail");
  ASSERT_EQ(0, SendText(b, "!send 10000 " + tail_marker));
  ASSERT_TRUE(inbox.WaitForText("got " + S(b) + " " + tail_marker));

  // Messages on different paths may overtake each other, so each peer's
  // deliveries are compared as sets.
  auto sorted = [](std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  const std::vector<Received> messages = inbox.messages();
  EXPECT_EQ(sorted({"got " + S(t) + " to-server", "s-to-all", "got " + S(t) + " " + server_marker,
                    "got " + S(b) + " " + tail_marker}),
            sorted(From(messages, s)));
  // B's own sends to T arrive directly; what B received, as reports.
  EXPECT_EQ(sorted({"got " + S(t) + " to-b", "got " + S(t) + " to-all", "got " + S(s) + " s-to-b",
                    "got " + S(s) + " s-to-all", "b-to-t", "b-to-all", "got " + S(t) + " " + client_marker}),
            sorted(From(messages, b)));
  EXPECT_TRUE(From(messages, t).empty()) << "a client never hears its own messages";
  EXPECT_EQ(messages.size(), From(messages, s).size() + From(messages, b).size());
  EXPECT_TRUE(inbox.replies_preset());

  EXPECT_EQ(0, ZAVAZ_ShutDown(handle));
  EXPECT_EQ(1, SendText(10000, "late")) << "no service open any more";
}

TEST_F(RoutingTest, ClientLearnsThatItsServerIsGone) {
  const std::string service = UniqueServiceName("lost");
  Peer server;
  ASSERT_TRUE(server.Start("server", service));
  Inbox before_connect, after_connect;
  ZAVAZ_RegisterStatusCallback(&Inbox::Status, &before_connect);  // no service yet: goes nowhere
  void* handle = ZAVAZ_Connect(2, service.c_str());
  ASSERT_NE(nullptr, handle);
  ZAVAZ_RegisterStatusCallback(&Inbox::Status, &after_connect);

  server.child().Terminate();
  ASSERT_TRUE(after_connect.WaitForStatus(1));
  EXPECT_EQ(std::vector<int32_t>{255}, after_connect.statuses());
  EXPECT_TRUE(before_connect.statuses().empty());
  EXPECT_EQ(0, ZAVAZ_ShutDown(handle));
}

TEST_F(RoutingTest, ClientWithoutServerTriesThreeTimesThenGivesUp) {
  std::mutex lock;
  int failed_opens = 0;
  ks::base::SetLogMessageHandler([&](int, const char*, int, const std::string& message) {
    if (message.find("Unable to create pipe") != std::string::npos &&
        message.find("in client mode") != std::string::npos) {
      std::lock_guard<std::mutex> hold(lock);
      ++failed_opens;
    }
    return true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(nullptr, ZAVAZ_Connect(2, UniqueServiceName("absent").c_str()));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ks::base::SetLogMessageHandler(nullptr);
  EXPECT_EQ(3, failed_opens);
  // Two pauses of 200 ms (timer granularity aside).
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 380);
  EXPECT_EQ(1, SendText(10000, "nobody")) << "a failed connect leaves no service";
}

TEST_F(RoutingTest, ServicePipeServesTheNextClientAfterOneLeaves) {
  const std::string service = UniqueServiceName("again");
  Peer server;
  ASSERT_TRUE(server.Start("server", service));
  for (int round = 1; round <= 3; ++round) {
    Inbox inbox;
    void* handle = ZAVAZ_Connect(2, service.c_str());
    ASSERT_NE(nullptr, handle) << "round " << round;
    ZAVAZ_AddListener(handle, &Inbox::Listener, &inbox);
    const int32_t id = ZAVAZ_GetCommunicationID(handle);
    EXPECT_EQ(server.id() + round, id);
    SendText(10000, "!send " + S(id) + " hello-" + S(round));
    EXPECT_TRUE(inbox.WaitForText("hello-" + S(round)));
    EXPECT_EQ(0, ZAVAZ_ShutDown(handle));
  }
}

// The launcher sends and shuts down at once, then its process ends: the
// message must have been handed over by then, whatever its size.
TEST_F(RoutingTest, SendThenShutDownAndExitIsDelivered) {
  const std::string service = UniqueServiceName("exit");
  Inbox inbox;
  void* handle = ZAVAZ_Connect(1, service.c_str());
  ASSERT_NE(nullptr, handle);
  ZAVAZ_AddListener(handle, &Inbox::Listener, &inbox);
  const int sizes[] = {1, 200, 4000, 4096, 9000, 70000, 300000};
  for (int size : sizes) {
    const std::string text = "exit-" + std::to_string(size);
    EXPECT_EQ(0, Peer::Run("send-and-exit", service, {L"--send", L"10000", std::wstring(text.begin(), text.end()),
                                                       L"--size", std::to_wstring(size)}));
  }
  ASSERT_TRUE(inbox.WaitFor([&](const std::vector<Received>& m) { return m.size() >= std::size(sizes); }));
  const std::vector<Received> messages = inbox.messages();
  ASSERT_EQ(std::size(sizes), messages.size());
  for (size_t i = 0; i < messages.size(); ++i) {
    const std::string prefix = "exit-" + std::to_string(sizes[i]);
    EXPECT_EQ(0u, messages[i].text.find(prefix)) << i;
    EXPECT_EQ(std::max<size_t>(prefix.size(), sizes[i]) + 1, messages[i].size) << prefix;
  }
  EXPECT_EQ(0, ZAVAZ_ShutDown(handle));
}

}  // namespace
}  // namespace ks_messaging_test
