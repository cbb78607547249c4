// Two processes over a real pipe: the test is the server (listener on the
// test thread, I/O on the IO named thread); ks_ipc_test_peer is the client.
#include "ipc/channel_proxy.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "base/chrome_thread.h"
#include "base/waitable_event.h"
#include "ipc/channel_id.h"
#include "ipc_test_support.h"

namespace ks {
namespace ipc {
namespace test {
namespace {

using ks_test::ChildProcess;
// How long each test waits for the peer process to exit, in milliseconds.
constexpr DWORD kPeerExitMs = 30000;

class ChannelTest : public IpcTest {};

TEST_F(ChannelTest, HelloGivesThePeerIdAndOrderHoldsBothWays) {
  auto listener = NewListener();
  ChannelProxy server(listener.get(), io_runner_);
  const std::string id = UniqueChannelId("hello");
  // The server must be listening before the peer starts, as the peer joins the same id as a
  // client.
  ASSERT_TRUE(server.Init(id, Channel::MODE_SERVER));
  ChildProcess peer;
  ASSERT_TRUE(StartPeer(&peer, {L"echo-client", Wide(id)}));
  // connected_pid stays -1 until the peer's hello has been read.
  ASSERT_TRUE(RunUntil([&] { return listener->connected_pid() != -1; }));
  EXPECT_EQ(listener->connected_pid(), static_cast<int32_t>(peer.pid()));

  // Sizes from empty to several read buffers, echoed back in order.
  constexpr int kCount = 400;
  // (i * 397) % 20000 spreads the sizes: i=0 gives 0, i=1 gives 397, i=51 gives 20247 % 20000 =
  // 247.
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(server.Send(NewTestMessage(i, (i * 397) % 20000)));
  // Also stops on an error, so a broken pipe fails the assert below instead of waiting out
  // RunUntil.
  ASSERT_TRUE(RunUntil([&] { return listener->messages().size() == kCount || listener->errors(); }));
  ASSERT_EQ(listener->messages().size(), static_cast<size_t>(kCount));
  // Order holds both ways: message i comes back as the i-th one received.
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(ReadTestMessage(listener->messages()[i]), i);

  // The peer closes when asked; that is an error of this end's channel.
  server.Send(std::make_unique<Message>(kRoutingIdControl, kQuitType, Message::PRIORITY_NORMAL));
  ASSERT_TRUE(RunUntil([&] { return listener->errors() > 0; }));
  // The peer's close is reported exactly once.
  EXPECT_EQ(listener->errors(), 1);
  ASSERT_TRUE(peer.Wait(kPeerExitMs));
  EXPECT_EQ(peer.exit_code(), 0u);
}

TEST_F(ChannelTest, ClientWithTheServersSecretIsAccepted) {
  auto listener = NewListener();
  ChannelProxy server(listener.get(), io_runner_);
  const std::string id = GenerateVerifiedChannelId("");
  // A generated id carries a non-zero secret, so this server checks the peer's hello.
  ASSERT_NE(PipeNameForChannelId(id).secret, 0);
  ASSERT_TRUE(server.Init(id, Channel::MODE_SERVER));
  ChildProcess peer;
  ASSERT_TRUE(StartPeer(&peer, {L"echo-client", Wide(id)}));
  // Also wakes on an error, so a refused hello fails the check below instead of waiting.
  ASSERT_TRUE(RunUntil([&] { return listener->connected_pid() != -1 || listener->errors(); }));
  EXPECT_EQ(listener->connected_pid(), static_cast<int32_t>(peer.pid()));
  server.Send(NewTestMessage(5, 10));
  ASSERT_TRUE(RunUntil([&] { return !listener->messages().empty() || listener->errors(); }));
  ASSERT_EQ(listener->messages().size(), 1u);
  EXPECT_EQ(ReadTestMessage(listener->messages()[0]), 5);
  EXPECT_EQ(listener->errors(), 0);
}

TEST_F(ChannelTest, ClientWithAnotherSecretFailsTheChannel) {
  // "...5\123" and "...6\999" name the same pipe: the character before
  // the backslash is not part of the name.
  const std::string base = UniqueChannelId("secret");
  auto listener = NewListener();
  ChannelProxy server(listener.get(), io_runner_);
  ASSERT_TRUE(server.Init(base + "5\\123", Channel::MODE_SERVER));
  ChildProcess peer;
  // The client's hello carries 999 while the server expects 123.
  ASSERT_TRUE(StartPeer(&peer, {L"echo-client", Wide(base + "6\\999")}));
  ASSERT_TRUE(RunUntil([&] { return listener->errors() > 0; }));
  // The hello was refused, so no peer process id was recorded.
  EXPECT_EQ(listener->connected_pid(), -1);
  EXPECT_TRUE(listener->messages().empty());
  ASSERT_TRUE(peer.Wait(kPeerExitMs));  // its channel broke as well
}

TEST_F(ChannelTest, MessageBeforeTheHelloFailsAValidatingServer) {
  const std::string id = GenerateVerifiedChannelId("");
  auto listener = NewListener();
  ChannelProxy server(listener.get(), io_runner_);
  ASSERT_TRUE(server.Init(id, Channel::MODE_SERVER));
  ChildProcess peer;
  // The raw client is given the server's own secret, so only the order of its writes can be at
  // fault.
  const std::wstring hello = L"hello:" + std::to_wstring(PipeNameForChannelId(id).secret);
  ASSERT_TRUE(StartPeer(&peer, {L"raw-client", Wide(id), L"msgs:1", hello.c_str(), L"drain"}));
  ASSERT_TRUE(RunUntil([&] { return listener->errors() > 0; }));
  EXPECT_EQ(listener->connected_pid(), -1);
  EXPECT_TRUE(listener->messages().empty());
  // The peer's hello may find the pipe closed already; it exits either way.
  ASSERT_TRUE(peer.Wait(kPeerExitMs));
}

TEST_F(ChannelTest, MessageWrittenByteByByteArrivesOnce) {
  const std::string id = UniqueChannelId("split");
  auto listener = NewListener();
  ChannelProxy server(listener.get(), io_runner_);
  ASSERT_TRUE(server.Init(id, Channel::MODE_SERVER));
  ChildProcess peer;
  ASSERT_TRUE(StartPeer(&peer, {L"raw-client", Wide(id), L"hello:0", L"bytewise", L"msgs:1", L"drain"}));
  // The message after the split one proves the split one is complete.
  ASSERT_TRUE(RunUntil([&] { return listener->messages().size() >= 2 || listener->errors(); }));
  // Exactly two: the byte-by-byte message and the one written after it.
  ASSERT_EQ(listener->messages().size(), 2u);
  const Message& split = listener->messages()[0];
  EXPECT_EQ(split.type(), kBytewiseType);
  // The payload is a single string of 300 'b' characters.
  PickleIterator iter(split);
  std::string text;
  ASSERT_TRUE(iter.ReadString(&text));
  EXPECT_EQ(text, std::string(300, 'b'));
  EXPECT_EQ(ReadTestMessage(listener->messages()[1]), 0);
  // Closing this end ends the peer's connection, so it can exit within kPeerExitMs.
  server.Close();
  ASSERT_TRUE(peer.Wait(kPeerExitMs));
}

TEST_F(ChannelTest, ManyMessagesInOneWriteArriveInOrder) {
  const std::string id = UniqueChannelId("many");
  auto listener = NewListener();
  ChannelProxy server(listener.get(), io_runner_);
  ASSERT_TRUE(server.Init(id, Channel::MODE_SERVER));
  ChildProcess peer;
  ASSERT_TRUE(StartPeer(&peer, {L"raw-client", Wide(id), L"hello:0", L"msgs:60", L"drain"}));
  ASSERT_TRUE(RunUntil([&] { return listener->messages().size() >= 60 || listener->errors(); }));
  ASSERT_EQ(listener->messages().size(), 60u);
  // Messages written together are still dispatched one by one, in the order written.
  for (int i = 0; i < 60; ++i) EXPECT_EQ(ReadTestMessage(listener->messages()[i]), i);
  EXPECT_EQ(listener->connected_pid(), static_cast<int32_t>(peer.pid()));
}

TEST_F(ChannelTest, MessageOverTheSizeLimitFailsTheChannelWithItsLogLine) {
  LogCapture log;
  const std::string id = UniqueChannelId("big");
  auto listener = NewListener();
  ChannelProxy server(listener.get(), io_runner_);
  ASSERT_TRUE(server.Init(id, Channel::MODE_SERVER));
  ChildProcess peer;
  // 16 + payload = 128 MiB + 1.
  ASSERT_TRUE(StartPeer(&peer, {L"raw-client", Wide(id), L"hello:0", L"msgs:1", L"announce:0x7FFFFF1", L"drain"}));
  ASSERT_TRUE(RunUntil([&] { return listener->errors() > 0; }));
  EXPECT_TRUE(log.Contains("IPC message is too big")) << log.Dump();
  // The message read before the oversized size field was still dispatched.
  EXPECT_EQ(listener->messages().size(), 1u);  // what came before still counted
  ASSERT_TRUE(peer.Wait(kPeerExitMs));
}

TEST_F(ChannelTest, SecondClientIsRefused) {
  LogCapture log;
  const std::string id = UniqueChannelId("second");
  auto listener = NewListener();
  ChannelProxy server(listener.get(), io_runner_);
  ASSERT_TRUE(server.Init(id, Channel::MODE_SERVER));
  ChildProcess peer;
  ASSERT_TRUE(StartPeer(&peer, {L"echo-client", Wide(id)}));
  ASSERT_TRUE(RunUntil([&] { return listener->connected_pid() != -1; }));

  auto second_listener = NewListener();
  ChannelProxy second(second_listener.get(), io_runner_);
  // The pipe already has its client, so a second client's Init fails and logs the pipe name with
  // the system error code.
  EXPECT_FALSE(second.Init(id, Channel::MODE_CLIENT));
  const std::string pipe = "\\\\.\\pipe\\chrome." + id;
  EXPECT_TRUE(log.Contains("Unable to create pipe \"" + pipe + "\" in client mode. Error :231")) << log.Dump();
  // What the refused proxy is asked to send goes nowhere, quietly.
  EXPECT_TRUE(second.Send(NewTestMessage(1, 1)));

  // The first client is unaffected.
  server.Send(NewTestMessage(9, 100));
  ASSERT_TRUE(RunUntil([&] { return !listener->messages().empty(); }));
  EXPECT_EQ(ReadTestMessage(listener->messages()[0]), 9);
}

TEST_F(ChannelTest, SecondServerOnTheSameNameIsRefused) {
  LogCapture log;
  const std::string id = UniqueChannelId("twice");
  auto first_listener = NewListener();
  auto second_listener = NewListener();
  ChannelProxy first(first_listener.get(), io_runner_);
  ChannelProxy second(second_listener.get(), io_runner_);
  ASSERT_TRUE(first.Init(id, Channel::MODE_SERVER));
  // Only the log prefix is checked here, not the error code.
  EXPECT_FALSE(second.Init(id, Channel::MODE_SERVER));
  EXPECT_TRUE(log.Contains("Unable to create pipe \"\\\\.\\pipe\\chrome." + id + "\" in server mode. Error :"))
      << log.Dump();
}

TEST_F(ChannelTest, ClientWithoutServerFailsWithItsLogLine) {
  LogCapture log;
  auto listener = NewListener();
  ChannelProxy client(listener.get(), io_runner_);
  const std::string id = UniqueChannelId("nobody");
  EXPECT_FALSE(client.Init(id, Channel::MODE_CLIENT));
  EXPECT_TRUE(log.Contains("Unable to create pipe \"\\\\.\\pipe\\chrome." + id + "\" in client mode. Error :2"))
      << log.Dump();
  // Init said so; the listener is not told a second time as an error.
  ASSERT_TRUE(base::ChromeThread::PostWaitableTask(base::ChromeThread::IO, KS_FROM_HERE, [] {}, 30000));
  loop_.RunUntilIdle();
  EXPECT_EQ(listener->errors(), 0);
}

TEST_F(ChannelTest, FiltersSeeMessagesFirstInTheOrderAdded) {
  // Counts its callbacks and claims only messages of one type. It runs on the IO thread, so its
  // counters are atomic and the test waits on claimed_two.
  class CountingFilter : public MessageFilter {
   public:
    explicit CountingFilter(uint32_t claims) : claims_(claims) {}
    void OnFilterAdded(Channel*) override { ++added; }
    void OnChannelConnected(int32_t pid) override { connected_pid = pid; }
    bool OnMessageReceived(const Message& message) override {
      ++seen;
      const bool mine = message.type() == claims_;
      // The second claim is the test's end mark.
      if (mine && ++claimed == 2) claimed_two.Signal();
      return mine;
    }
    std::atomic<int> added{0}, seen{0}, claimed{0};
    base::WaitableEvent claimed_two;
    std::atomic<int32_t> connected_pid{-1};

   private:
    const uint32_t claims_;
  };
  base::scoped_refptr<CountingFilter> first(new CountingFilter(kEchoedType));
  base::scoped_refptr<CountingFilter> second(new CountingFilter(kBytewiseType));
  const std::string id = UniqueChannelId("filters");
  auto listener = NewListener();
  ChannelProxy server(listener.get(), io_runner_);
  server.AddFilter(first.get());  // before Init: handed over by Init
  ASSERT_TRUE(server.Init(id, Channel::MODE_SERVER));
  // Added after Init, it still gets OnFilterAdded exactly once.
  server.AddFilter(second.get());
  ChildProcess peer;
  ASSERT_TRUE(StartPeer(&peer, {L"raw-client", Wide(id), L"hello:0", L"bytewise", L"msgs:3", L"bytewise",
                                L"drain"}));
  // Only the hello reaches the listener: the filters claim everything else.
  ASSERT_TRUE(RunUntil([&] { return listener->connected_pid() != -1; }));
  // The second filter's second message is the last one sent.
  ASSERT_TRUE(second->claimed_two.TimedWait(base::TimeDelta::FromSeconds(30)));
  EXPECT_EQ(first->added.load(), 1);
  EXPECT_EQ(second->added.load(), 1);
  EXPECT_EQ(first->connected_pid.load(), static_cast<int32_t>(peer.pid()));
  // Five messages in all: the first filter claims the three of kEchoedType and passes the two of
  // kBytewiseType on.
  EXPECT_EQ(first->seen.load(), 5);   // every message
  EXPECT_EQ(second->seen.load(), 2);  // those the first one let through
  // Both filters claimed everything after the hello, so the listener received no message.
  EXPECT_TRUE(listener->messages().empty());
}

}  // namespace
}  // namespace test
}  // namespace ipc
}  // namespace ks
