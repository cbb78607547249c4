// Framework channels in one process: the server-channel ids, messages kept
// until a server channel opens, a client channel learning its id from a
// server channel, and the failures of opening either end.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/chrome_thread.h"
#include "channel/client_channel.h"
#include "channel/communication_id.h"
#include "channel/server_channel.h"
#include "channel/server_channel_id.h"
#include "channel_test_support.h"
#include "ipc/channel_proxy.h"

namespace ks {
namespace channel {
namespace test {
namespace {

using base::ChromeThread;
using base::scoped_refptr;

// A raw channel listener that records messages; safe to wait on from the
// test thread while its callbacks run on a named thread.
class Recorder : public ipc::Channel::Listener {
 public:
  // Runs on whichever thread delivers for the channel; records the type under the lock, wakes any
  // WaitForCount caller, then reports the message as handled.
  bool OnMessageReceived(const ipc::Message& message) override {
    std::lock_guard<std::mutex> hold(lock_);
    types_.push_back(message.type());
    changed_.notify_all();
    return true;
  }
  // Blocks until at least count messages are recorded, rechecking after every wake; returns false
  // if kWaitMs passes first, so a lost message fails the test instead of hanging it.
  bool WaitForCount(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(kWaitMs), [&] { return types_.size() >= count; });
  }
  // Returns a copy taken under the lock, so the caller can compare it while deliveries may still
  // append.
  std::vector<uint32_t> types() {
    std::lock_guard<std::mutex> hold(lock_);
    return types_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<uint32_t> types_;
};

class ChannelTest : public NamedThreadsTest {};

// The tests tell messages apart only by type, so each one carries a type on the control route and
// no payload.
std::unique_ptr<ipc::Message> Typed(uint32_t type) {
  return std::make_unique<ipc::Message>(ipc::kRoutingIdControl, type, ipc::Message::PRIORITY_NORMAL);
}

// The counter starts at 4000 + 9999; Next adds 1 and returns the new value, so the first call
// yields 14000.
TEST(ServerChannelIdTest, CountsFromTheProcessId) {
  ServerChannelIdCounter counter(4000);
  EXPECT_EQ(4000 + 10000, counter.Next());
  EXPECT_EQ(4000 + 10001, counter.Next());
  EXPECT_EQ(4000 + 10002, counter.Next());
}

TEST_F(ChannelTest, ServerChannelsTakeConsecutiveIdsFromTheProcessCounter) {
  std::vector<int32_t> ids;
  On(ChromeThread::MAIN, [&] {
    for (int i = 0; i < 3; ++i) ids.push_back(scoped_refptr<ServerChannel>(new ServerChannel)->GetId());
  });
  ASSERT_EQ(3u, ids.size());
  // Only a lower bound: the counter is process-wide, so server channels made by earlier tests in
  // this process have already used the lowest ids.
  EXPECT_GE(ids[0], static_cast<int32_t>(GetCurrentProcessId()) + 10000);
  EXPECT_EQ(ids[0] + 1, ids[1]);
  EXPECT_EQ(ids[0] + 2, ids[2]);
}

TEST_F(ChannelTest, MessagesSentBeforeInitGoFirst) {
  const std::string id = UniqueName("early");
  scoped_refptr<ServerChannel> server;
  On(ChromeThread::MAIN, [&] {
    server = new ServerChannel;
    EXPECT_TRUE(server->Send(Typed(101)));
    EXPECT_TRUE(server->Send(Typed(102)));
    // 101 and 102 were accepted before Init; they must reach the client ahead of 103, which is
    // sent after it.
    ASSERT_TRUE(server->Init(id));
    EXPECT_TRUE(server->Send(Typed(103)));
  });

  Recorder recorder;
  std::unique_ptr<ipc::ChannelProxy> client;
  On(ChromeThread::EVENT, [&] {
    client = std::make_unique<ipc::ChannelProxy>(&recorder,
                                                 ChromeThread::GetMessageLoopProxyForThread(ChromeThread::IO));
    ASSERT_TRUE(client->Init(id, ipc::Channel::MODE_CLIENT));
  });
  ASSERT_TRUE(recorder.WaitForCount(3));
  EXPECT_EQ((std::vector<uint32_t>{101, 102, 103}), recorder.types());

  // The client proxy is destroyed on EVENT, where it was created, before the server channel
  // closes.
  On(ChromeThread::EVENT, [&] { client.reset(); });
  On(ChromeThread::MAIN, [&] {
    server->Close();
    EXPECT_FALSE(server->Send(Typed(104))) << "a closed channel drops what it is given";
    server = nullptr;
  });
}

TEST_F(ChannelTest, ClientChannelLearnsItsIdFromTheServerChannel) {
  const std::string id = UniqueName("query");
  scoped_refptr<ServerChannel> server;
  scoped_refptr<ClientChannel> client;
  On(ChromeThread::MAIN, [&] {
    server = new ServerChannel;
    ASSERT_TRUE(server->Init(id));
    client = new ClientChannel;
    ASSERT_TRUE(client->Init(id));
    EXPECT_EQ(server->GetId(), client->GetId());
    EXPECT_EQ(id, client->GetChannelName());
    // A second Init on a connected client succeeds only for the name it is already connected to.
    EXPECT_TRUE(client->Init(id)) << "connected already, same id";
    EXPECT_FALSE(client->Init(id + "x")) << "connected already, another id";
    client->Close();
    server->Close();
    client = nullptr;
    server = nullptr;
  });
}

// With no server listening under the name, or with an empty name, Init fails and the client keeps
// no id and refuses to send.
TEST_F(ChannelTest, ClientChannelWithoutPipeHoldsNothing) {
  On(ChromeThread::MAIN, [&] {
    scoped_refptr<ClientChannel> client(new ClientChannel);
    EXPECT_FALSE(client->Init(UniqueName("absent")));
    EXPECT_FALSE(client->Init(std::string()));
    EXPECT_EQ(kNoId, client->GetId());
    EXPECT_FALSE(client->Send(Typed(1)));
  });
}

TEST_F(ChannelTest, ClientChannelNeedsAMessageLoop) {
  // The test thread has none.
  scoped_refptr<ClientChannel> client(new ClientChannel);
  EXPECT_FALSE(client->Init(UniqueName("loopless")));
}

TEST_F(ChannelTest, ServerChannelOnATakenNameFails) {
  const std::string id = UniqueName("taken");
  On(ChromeThread::MAIN, [&] {
    scoped_refptr<ServerChannel> first(new ServerChannel);
    scoped_refptr<ServerChannel> second(new ServerChannel);
    ASSERT_TRUE(first->Init(id));
    // The second server fails while the first still holds the pipe name.
    EXPECT_FALSE(second->Init(id));
    first->Close();
  });
  // The name is free again once the pipe's closing, posted to IO, has run.
  ASSERT_TRUE(ChromeThread::PostWaitableTask(ChromeThread::IO, KS_FROM_HERE, [] {}, kWaitMs));
  // A new server channel may now take the same name.
  On(ChromeThread::MAIN, [&] {
    scoped_refptr<ServerChannel> again(new ServerChannel);
    EXPECT_TRUE(again->Init(id));
    again->Close();
  });
}

}  // namespace
}  // namespace test
}  // namespace channel
}  // namespace ks
