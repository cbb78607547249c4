// Peers that misbehave on the wire — garbage on the service pipe, garbage
// and unreadable messages on a per-client pipe, a client that dies half way
// through a message — disturb neither the server nor its other clients.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "framework/zavaz_api.h"
#include "messaging_test_support.h"

namespace ks_messaging_test {
namespace {

struct HostileCase {
  const char* name;
  const char* mode;  // a raw mode of the peer program
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostilePeerTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  void TearDown() override { ZAVAZ_UnInitialize(); }
};

// The server is this process; every client reports to it what it gets.
TEST_P(HostilePeerTest, ServerAndOtherClientsCarryOn) {
  const std::string service = UniqueServiceName("hostile");
  Inbox inbox;
  void* handle = ZAVAZ_Connect(1, service.c_str());
  ASSERT_NE(nullptr, handle);
  ZAVAZ_AddListener(handle, &Inbox::Listener, &inbox);
  ZAVAZ_RegisterStatusCallback(&Inbox::Status, &inbox);
  const int32_t server_id = ZAVAZ_GetCommunicationID(handle);
  Peer good;
  ASSERT_TRUE(good.Start("client", service, {L"--report", L"10000"}));
  auto round_trip = [&](Peer& client, const std::string& text) {
    SendText(client.id(), text);
    return inbox.WaitForText("got " + std::to_string(server_id) + " " + text);
  };
  ASSERT_TRUE(round_trip(good, "before"));

  const int code = Peer::Run(GetParam().mode, service);
  EXPECT_EQ(0, code) << "the hostile peer could not do its part";

  EXPECT_TRUE(round_trip(good, "after")) << "an existing client";
  Peer late;
  ASSERT_TRUE(late.Start("client", service, {L"--report", L"10000"})) << "a new client";
  EXPECT_GT(late.id(), good.id());
  EXPECT_TRUE(round_trip(late, "late"));

  for (const Received& m : inbox.messages()) EXPECT_GT(m.size, 0u) << "an empty buffer was delivered";
  EXPECT_TRUE(inbox.statuses().empty()) << "a server reports no status";
  EXPECT_EQ(0, ZAVAZ_ShutDown(handle));
}

INSTANTIATE_TEST_SUITE_P(
    Peers, HostilePeerTest,
    ::testing::Values(HostileCase{"GarbageOnTheServicePipe", "garbage-service"},
                      HostileCase{"GarbageOnAPerClientPipe", "garbage-client"},
                      HostileCase{"DiesHalfWayThroughAMessage", "half-message"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// The garbage client's pipe carries, before its noise, an empty buffer, two
// unreadable routing messages and one good one: only the good one arrives.
TEST(HostileMessagesTest, OnlyTheReadableNonEmptyMessageArrives) {
  const std::string service = UniqueServiceName("unreadable");
  Inbox inbox;
  void* handle = ZAVAZ_Connect(1, service.c_str());
  ASSERT_NE(nullptr, handle);
  ZAVAZ_AddListener(handle, &Inbox::Listener, &inbox);
  EXPECT_EQ(0, Peer::Run("garbage-client", service));
  ASSERT_TRUE(inbox.WaitForText("readable"));
  const std::vector<Received> messages = inbox.messages();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(sizeof("readable"), messages[0].size);
  EXPECT_EQ(0, ZAVAZ_ShutDown(handle));
  ZAVAZ_UnInitialize();
}

}  // namespace
}  // namespace ks_messaging_test
