// The exported messaging functions: arguments and results, modes and
// repeated connects, the runtime's lifetime, and the listener rules.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/chrome_thread.h"
#include "framework/zavaz_api.h"
#include "messaging_test_support.h"

namespace ks_messaging_test {
namespace {

using ks::base::ChromeThread;

// Whether MAIN, EVENT and IO all run (`all`) or none does.
bool RuntimeRuns(bool all) {
  // All three loops must match `all`; a mixed state, such as MAIN up and IO down, gives false for
  // both true and false.
  for (ChromeThread::ID id : {ChromeThread::MAIN, ChromeThread::EVENT, ChromeThread::IO}) {
    if (ChromeThread::IsMessageLoopValid(id) != all) return false;
  }
  return true;
}

// A second and third listener function (the rules key on the function).
bool __cdecl OtherListener(void* user_data, int32_t source, const void* data, uint32_t size, void** reply,
                           uint32_t* reply_size) {
  // It forwards to Inbox::Listener but has its own address, so registrations keyed on the function
  // treat it as a separate listener.
  return Inbox::Listener(user_data, source, data, size, reply, reply_size);
}
bool __cdecl ThirdListener(void* user_data, int32_t source, const void* data, uint32_t size, void** reply,
                           uint32_t* reply_size) {
  return Inbox::Listener(user_data, source, data, size, reply, reply_size);
}
// It is never added, so removing it must leave every registration in place.
bool __cdecl NeverRegistered(void*, int32_t, const void*, uint32_t, void**, uint32_t*) { return true; }

size_t Count(const std::vector<Received>& messages, const std::string& text) {
  size_t n = 0;
  // The bool adds as 0 or 1.
  for (const Received& m : messages) n += m.text == text;
  return n;
}

class ZavazApiTest : public ::testing::Test {
 protected:
  // Stops the runtime after each test, which ServerModesShareOneServiceUntilTheLastShutDown relies
  // on when it asserts that nothing runs at its start.
  void TearDown() override { ZAVAZ_UnInitialize(); }
};

TEST_F(ZavazApiTest, RefusesBadArgumentsAndHandles) {
  const std::string name = UniqueServiceName("bad");
  // A mode needs bit 0 or bit 1: 0 has neither, and 4 sets only bit 2.
  EXPECT_EQ(nullptr, ZAVAZ_Connect(0, name.c_str()));
  EXPECT_EQ(nullptr, ZAVAZ_Connect(4, name.c_str()));
  EXPECT_EQ(nullptr, ZAVAZ_Connect(1, nullptr));
  int not_a_service = 0;
  // A null pointer and a pointer never returned by Connect both fail the table lookup and give -1.
  for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(&not_a_service)}) {
    EXPECT_EQ(-1, ZAVAZ_ShutDown(handle));
    EXPECT_EQ(-1, ZAVAZ_GetCommunicationID(handle));
    EXPECT_EQ(-1, ZAVAZ_AddListener(handle, &Inbox::Listener, nullptr));
  }
  // Both walk only the services open now, so they return 0 even with none open.
  EXPECT_EQ(0, ZAVAZ_RemoveListener(&Inbox::Listener, nullptr));
  EXPECT_EQ(0, ZAVAZ_RegisterStatusCallback(&Inbox::Status, nullptr));
}

TEST_F(ZavazApiTest, SendResults) {
  // The check for open services comes before the argument checks, so this gives 1 rather than -1.
  EXPECT_EQ(1, ZAVAZ_Send(10000, "x", 2)) << "no service open";
  void* handle = ZAVAZ_Connect(1, UniqueServiceName("send").c_str());
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(-1, ZAVAZ_Send(10000, "x", 0));
  EXPECT_EQ(-1, ZAVAZ_Send(10000, nullptr, 2));
  EXPECT_EQ(-1, ZAVAZ_Send(10000, "x", -3));
  // Zero only means some service queued it.
  EXPECT_EQ(0, ZAVAZ_Send(-1, "x", 2)) << "queued, though no client is there to get it";
  EXPECT_EQ(0, ZAVAZ_ShutDown(handle));
  EXPECT_EQ(1, ZAVAZ_Send(10000, "x", 2));
}

TEST_F(ZavazApiTest, ServerModesShareOneServiceUntilTheLastShutDown) {
  ASSERT_TRUE(RuntimeRuns(false));
  const std::string name = UniqueServiceName("server");
  void* first = ZAVAZ_Connect(1, name.c_str());
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(RuntimeRuns(true));
  const int32_t id = ZAVAZ_GetCommunicationID(first);
  EXPECT_GE(id, static_cast<int32_t>(GetCurrentProcessId()) + 10000);
  // Mode 3 shares bit 0 with the open mode 1, so the same handle comes back with a second
  // reference; mode 2 shares no bit and gets null.
  EXPECT_EQ(first, ZAVAZ_Connect(3, name.c_str())) << "bit 0 shared";
  EXPECT_EQ(nullptr, ZAVAZ_Connect(2, name.c_str())) << "no bit shared";

  // Two references are out, so this one only drops a count and the service stays open.
  EXPECT_EQ(0, ZAVAZ_ShutDown(first));
  EXPECT_EQ(id, ZAVAZ_GetCommunicationID(first)) << "one handle is still out";
  EXPECT_TRUE(RuntimeRuns(true));
  // The last reference goes, the table empties and the runtime stops; a further ShutDown finds no
  // entry.
  EXPECT_EQ(0, ZAVAZ_ShutDown(first));
  EXPECT_EQ(-1, ZAVAZ_GetCommunicationID(first));
  EXPECT_EQ(-1, ZAVAZ_ShutDown(first));
  EXPECT_TRUE(RuntimeRuns(false)) << "the last service closed";
}

TEST_F(ZavazApiTest, ClientModeRepeatsAndRefusesServerMode) {
  const std::string name = UniqueServiceName("client");
  Peer server;
  ASSERT_TRUE(server.Start("server", name));
  void* first = ZAVAZ_Connect(2, name.c_str());
  ASSERT_NE(nullptr, first);
  EXPECT_GE(ZAVAZ_GetCommunicationID(first), server.id() + 1);
  EXPECT_EQ(first, ZAVAZ_Connect(2, name.c_str()));
  // Server mode shares no bit with the open client mode.
  EXPECT_EQ(nullptr, ZAVAZ_Connect(1, name.c_str()));
  EXPECT_EQ(0, ZAVAZ_ShutDown(first));
  // Two client connects mean two references, so the first ShutDown leaves the handle valid.
  EXPECT_NE(-1, ZAVAZ_GetCommunicationID(first));
  EXPECT_EQ(0, ZAVAZ_ShutDown(first));
  EXPECT_EQ(-1, ZAVAZ_GetCommunicationID(first));
}

TEST_F(ZavazApiTest, RuntimeRunsWhileAnyServiceIsOpen) {
  void* a = ZAVAZ_Connect(1, UniqueServiceName("a").c_str());
  void* b = ZAVAZ_Connect(1, UniqueServiceName("b").c_str());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(0, ZAVAZ_ShutDown(a));
  EXPECT_TRUE(RuntimeRuns(true));
  EXPECT_EQ(0, ZAVAZ_ShutDown(b));
  EXPECT_TRUE(RuntimeRuns(false));

  // Repeated Initialize calls are not counted: one UnInitialize below stops everything.
  EXPECT_EQ(0, ZAVAZ_Initialize());
  EXPECT_EQ(0, ZAVAZ_Initialize());
  EXPECT_TRUE(RuntimeRuns(true));
  EXPECT_EQ(0, ZAVAZ_UnInitialize());
  EXPECT_TRUE(RuntimeRuns(false));
  // And again: the runtime starts afresh after a full stop.
  void* c = ZAVAZ_Connect(1, UniqueServiceName("c").c_str());
  // After a full stop, Connect restarts the runtime by itself.
  ASSERT_NE(nullptr, c);
  EXPECT_TRUE(RuntimeRuns(true));
  EXPECT_EQ(0, ZAVAZ_ShutDown(c));
  EXPECT_TRUE(RuntimeRuns(false));
}

// Two services in this process, each with a client peer; listeners are
// registered per service and keyed on (function, user data).
TEST_F(ZavazApiTest, ListenerRegistrationRules) {
  const std::string name_a = UniqueServiceName("la");
  const std::string name_b = UniqueServiceName("lb");
  void* a = ZAVAZ_Connect(1, name_a.c_str());
  void* b = ZAVAZ_Connect(1, name_b.c_str());
  ASSERT_TRUE(a && b);
  Inbox one, two, on_b, marker;
  ZAVAZ_AddListener(a, &Inbox::Listener, &one);
  // The same (function, user data) pair is stored once, so `one` later counts "from-a" exactly
  // once.
  ZAVAZ_AddListener(a, &Inbox::Listener, &one);  // again: still once
  ZAVAZ_AddListener(a, &Inbox::Listener, &two);  // other user data: twice in all
  ZAVAZ_AddListener(b, &OtherListener, &on_b);
  ZAVAZ_AddListener(a, &ThirdListener, &marker);
  // This reaches only services open now (a and b); `marker` also gets a's messages through
  // ThirdListener.
  ZAVAZ_RegisterStatusCallback(&Inbox::Status, &marker);

  Peer client_a, client_b;
  ASSERT_TRUE(client_a.Start("client", name_a));
  ASSERT_TRUE(client_b.Start("client", name_b));
  // A send acts on every service; each client id exists in one of them.
  ASSERT_EQ(0, SendText(client_a.id(), "!send 10000 from-a"));
  ASSERT_EQ(0, SendText(client_b.id(), "!send 10000 from-b"));
  // Once `marker` has "from-a", `one` and `two` are read without a wait of their own.
  ASSERT_TRUE(marker.WaitForText("from-a"));
  ASSERT_TRUE(on_b.WaitForText("from-b"));
  EXPECT_EQ(1u, Count(one.messages(), "from-a"));
  EXPECT_EQ(1u, Count(two.messages(), "from-a"));
  EXPECT_EQ(0u, Count(one.messages(), "from-b"));
  EXPECT_EQ(0u, Count(on_b.messages(), "from-a"));
  EXPECT_EQ(client_a.id(), one.messages()[0].source);

  // Removing a function removes all its registrations, on every service;
  // removing one that was never added changes nothing.
  ZAVAZ_RemoveListener(&Inbox::Listener, nullptr);
  ZAVAZ_RemoveListener(&NeverRegistered, nullptr);
  ASSERT_EQ(0, SendText(client_a.id(), "!send 10000 after-remove"));
  ASSERT_EQ(0, SendText(client_b.id(), "!send 10000 b-after-remove"));
  // `marker` still hears this because ThirdListener stays registered, whereas `one` and `two` must
  // stay empty.
  ASSERT_TRUE(marker.WaitForText("after-remove"));
  ASSERT_TRUE(on_b.WaitForText("b-after-remove"));
  EXPECT_EQ(0u, Count(one.messages(), "after-remove"));
  EXPECT_EQ(0u, Count(two.messages(), "after-remove"));

  // A server reports no status, also when a client goes away.
  client_a.child().Terminate();
  // A round trip on b passes between killing client_a and reading `marker`'s statuses.
  ASSERT_EQ(0, SendText(client_b.id(), "!send 10000 after-client-left"));
  ASSERT_TRUE(on_b.WaitForText("after-client-left"));
  EXPECT_TRUE(marker.statuses().empty());

  EXPECT_EQ(0, ZAVAZ_ShutDown(a));
  EXPECT_EQ(0, ZAVAZ_ShutDown(b));
}

}  // namespace
}  // namespace ks_messaging_test
