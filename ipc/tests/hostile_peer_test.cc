// A hostile or broken peer fails its own channel (OnChannelError), and
// nothing else: the process does not crash, the pipe is released, and the
// process's other channels keep working.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/chrome_thread.h"
#include "ipc/channel_proxy.h"
#include "ipc_test_support.h"

namespace ks {
namespace ipc {
namespace test {
namespace {

using ks_test::ChildProcess;

struct HostileCase {
  const char* name;
  std::vector<std::wstring> steps;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostilePeerTest : public IpcTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePeerTest, FailsOnlyItsOwnChannel) {
  // A healthy channel that must survive the hostile one.
  auto good_listener = NewListener();
  ChannelProxy good(good_listener.get(), io_runner_);
  const std::string good_id = UniqueChannelId("good");
  ASSERT_TRUE(good.Init(good_id, Channel::MODE_SERVER));
  ChildProcess good_peer;
  ASSERT_TRUE(StartPeer(&good_peer, {L"echo-client", Wide(good_id)}));
  ASSERT_TRUE(RunUntil([&] { return good_listener->connected_pid() != -1; }));

  // Handles in use before the hostile channel exists; the IO thread has
  // settled (a task behind everything posted so far has run).
  auto settle = [] {
    ASSERT_TRUE(base::ChromeThread::PostWaitableTask(base::ChromeThread::IO, KS_FROM_HERE, [] {}, 30000));
  };
  settle();
  DWORD handles_before = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &handles_before));

  const std::string id = UniqueChannelId("hostile");
  {
    auto listener = NewListener();
    ChannelProxy hostile(listener.get(), io_runner_);
    ASSERT_TRUE(hostile.Init(id, Channel::MODE_SERVER));
    ChildProcess peer;
    std::vector<std::wstring> args = {L"raw-client", Wide(id)};
    args.insert(args.end(), GetParam().steps.begin(), GetParam().steps.end());
    ASSERT_TRUE(StartPeer(&peer, args));
    ASSERT_TRUE(RunUntil([&] { return listener->errors() > 0; }));
    EXPECT_EQ(listener->errors(), 1);
    ASSERT_TRUE(peer.Wait(30000));
  }

  // The failed channel released its pipe: the name can be served again.
  {
    auto listener = NewListener();
    ChannelProxy again(listener.get(), io_runner_);
    EXPECT_TRUE(again.Init(id, Channel::MODE_SERVER));
  }
  // And nothing else of it stays open once its closing has run.
  settle();
  DWORD handles_after = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &handles_after));
  EXPECT_LE(handles_after, handles_before);

  // The healthy channel still carries messages both ways.
  good.Send(NewTestMessage(42, 5000));
  ASSERT_TRUE(RunUntil([&] { return !good_listener->messages().empty() || good_listener->errors(); }));
  ASSERT_EQ(good_listener->messages().size(), 1u);
  EXPECT_EQ(ReadTestMessage(good_listener->messages()[0]), 42);
  EXPECT_EQ(good_listener->errors(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, HostilePeerTest,
    ::testing::Values(HostileCase{"RandomBytes", {L"random:1:65536", L"drain"}},
                      HostileCase{"RandomBytesAfterHello", {L"hello:0", L"random:2:65536", L"drain"}},
                      HostileCase{"GarbageHeaders", {L"hello:0", L"garbage:3:300", L"exit"}},
                      HostileCase{"HugeAnnouncedSize", {L"hello:0", L"announce:0xFFFFFFF0", L"drain"}},
                      HostileCase{"VanishesMidMessage", {L"hello:0", L"half", L"exit"}},
                      HostileCase{"VanishesBeforeHello", {L"exit"}}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
}  // namespace ipc
}  // namespace ks
