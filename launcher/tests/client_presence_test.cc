// Names of the kernel objects launchers and clients meet at, and the probes.
#include "launcher/client_presence.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "install_tree.h"

namespace ks {
namespace launcher {
namespace {

using ks_launcher_test::UniqueName;

// Mutex names live in the Global namespace and endpoint names do not; an empty uid drops the
// "-<uid>" suffix altogether.
TEST(ClientPresenceTest, Names) {
  EXPECT_EQ(L"Global\\kslaunchermutex-98", LauncherMutexName(L"98"));
  EXPECT_EQ(L"Global\\kestro-98", ClientMutexName(L"98", L""));
  EXPECT_EQ(L"Global\\kestro-98-guest", ClientMutexName(L"98", L"guest"));
  EXPECT_EQ(L"kestro-98", ClientEndpointName(L"98", L""));
  EXPECT_EQ(L"kestro-98-12345", ClientEndpointName(L"98", L"12345"));
}

// If a probe created the mutex, the second call would find it, so the probe may only open an
// existing mutex and close it again.
TEST(ClientPresenceTest, ProbeNeverKeepsTheMutexAlive) {
  const std::wstring name = ClientMutexName(UniqueName(L"o"), L"");
  EXPECT_FALSE(isClientRunning(name));
  EXPECT_FALSE(isClientRunning(name)) << "the first probe left the mutex behind";
  HANDLE client = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(nullptr, client);
  EXPECT_TRUE(isClientRunning(name));
  CloseHandle(client);
  // Once the last handle is closed the name disappears, and the probe reports no client again.
  EXPECT_FALSE(isClientRunning(name));
}

TEST(ClientPresenceTest, ObjectOfAnotherTypeIsNoClient) {
  const std::wstring name = ClientMutexName(UniqueName(L"o"), L"");
  // An event of the same name makes opening it as a mutex fail, so a foreign object is not taken
  // for a client.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(nullptr, event);
  EXPECT_FALSE(isClientRunning(name)) << "no mutex handle comes back for an event's name";
  CloseHandle(event);
}

// The directory scan sees objects of every type and takes the rest of the
// name after the channel's prefix.
TEST(ClientPresenceTest, ScanFindsTheUserOfAnyObjectOfTheChannel) {
  const std::wstring oemid = UniqueName(L"o");
  EXPECT_EQ(L"", findRunningClientUid(oemid));
  // This event carries user "555" after the channel's prefix and is found even though it is no
  // mutex.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, (L"Global\\kestro-" + oemid + L"-555").c_str());
  ASSERT_NE(nullptr, event);
  // The bare channel name, with no user part, sits beside the event.
  HANDLE partner = CreateMutexW(nullptr, FALSE, (L"Global\\kestro-" + oemid).c_str());
  EXPECT_EQ(L"555", findRunningClientUid(oemid));
  EXPECT_EQ(L"", findRunningClientUid(oemid + L"x")) << "another channel";
  CloseHandle(event);
  // Only the bare name is left now, and it must yield an empty uid rather than a match.
  EXPECT_EQ(L"", findRunningClientUid(oemid)) << "the channel's own name has no user";
  CloseHandle(partner);
}

}  // namespace
}  // namespace launcher
}  // namespace ks
