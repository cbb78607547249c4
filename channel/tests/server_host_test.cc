// Channel hosts in one process: what Send reports for each kind of target,
// the ids a server hands out, and the delegate's ownership. Routing between
// processes is covered by the framework's tests.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/chrome_thread.h"
#include "channel/client_channel_host.h"
#include "channel/communication_id.h"
#include "channel/server_channel_host.h"
#include "channel_test_support.h"

namespace ks {
namespace channel {
namespace test {
namespace {

using base::ChromeThread;
using base::scoped_refptr;

// Copies the text's bytes into a new buffer; Buffer("") gives the empty buffer that Send must
// reject.
scoped_refptr<ipc::MessageBuffer> Buffer(const std::string& text) {
  return scoped_refptr<ipc::MessageBuffer>(new ipc::MessageBuffer(text.data(), text.size()));
}

// What reached a delegate, shared with the test thread.
struct Deliveries {
  std::mutex lock;
  std::condition_variable changed;
  // Each delivery as (source id, payload text), in arrival order.
  std::vector<std::pair<int32_t, std::string>> messages;
  // Counts destructor runs of delegates sharing this record, so a test can tell when a host
  // deleted one.
  int deleted = 0;
  bool off_event = false;  // a delivery came on another thread than EVENT

  // Returns false if fewer than count messages arrived within kWaitMs.
  bool WaitForCount(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::milliseconds(kWaitMs), [&] { return messages.size() >= count; });
  }
};

// The record is shared so it outlives the delegate, which the host takes over through unique_ptr
// and deletes when it is replaced.
class RecordingDelegate : public ChannelHost::MessageDelegate {
 public:
  explicit RecordingDelegate(std::shared_ptr<Deliveries> out) : out_(std::move(out)) {}
  ~RecordingDelegate() override {
    std::lock_guard<std::mutex> hold(out_->lock);
    ++out_->deleted;
    out_->changed.notify_all();
  }
  void OnChannelEvent(int) override {}
  void OnMessage(int32_t source, scoped_refptr<ipc::MessageBuffer> buffer, int32_t) override {
    // Checked before locking; any delivery that is not on EVENT sets off_event, which the test
    // requires to stay false.
    const bool on_event = ChromeThread::CurrentlyOn(ChromeThread::EVENT);
    std::lock_guard<std::mutex> hold(out_->lock);
    if (!on_event) out_->off_event = true;
    out_->messages.emplace_back(source, std::string(buffer->data().begin(), buffer->data().end()));
    out_->changed.notify_all();
  }

 private:
  std::shared_ptr<Deliveries> out_;
};

class HostTest : public NamedThreadsTest {
 protected:
  static void OnMain(std::function<void()> task) { On(ChromeThread::MAIN, std::move(task)); }
};

TEST_F(HostTest, SendReportsWhatCouldBeSent) {
  const std::string name = UniqueName("send");
  auto server_got = std::make_shared<Deliveries>();
  auto first_got = std::make_shared<Deliveries>();
  scoped_refptr<ServerChannelHost> server;
  scoped_refptr<ClientChannelHost> first, second;
  OnMain([&] {
    server = new ServerChannelHost;
    ASSERT_TRUE(server->Init(name));
    server->RegisterMessageDelegate(std::make_unique<RecordingDelegate>(server_got));
    const int32_t own = server->GetId();
    EXPECT_EQ(name, server->GetChannelName());
    EXPECT_FALSE(server->Send(kAllClients, Buffer("x"), -1)) << "no client yet";
    // own + 1 is the id the first client will get, so this also checks a client id that is not yet
    // in use.
    EXPECT_FALSE(server->Send(own + 1, Buffer("x"), -1)) << "no client yet";

    first = new ClientChannelHost;
    ASSERT_TRUE(first->Init(name));
    first->RegisterMessageDelegate(std::make_unique<RecordingDelegate>(first_got));
  });
  // The server prepares the next per-client pipe on MAIN, after the task
  // that connected the first client.
  OnMain([&] {
    second = new ClientChannelHost;
    ASSERT_TRUE(second->Init(name));
  });
  OnMain([&] {
    // Handing a per-client pipe out reached MAIN behind the clients' starts.
    const int32_t own = server->GetId();
    // Each per-client pipe takes the next server-channel id after the server's own, so the
    // clients, in connection order, get own + 1 and own + 2.
    EXPECT_EQ(own + 1, first->GetId());
    EXPECT_EQ(own + 2, second->GetId());

    EXPECT_FALSE(server->Send(own, Buffer("x"), -1)) << "own id";
    // Send rejects an empty or null buffer and an id with no client, even when the target client
    // is connected.
    EXPECT_FALSE(server->Send(first->GetId(), Buffer(""), -1)) << "empty";
    EXPECT_FALSE(server->Send(first->GetId(), nullptr, -1)) << "missing";
    EXPECT_FALSE(server->Send(own + 99, Buffer("x"), -1)) << "no such client";
    EXPECT_TRUE(server->Send(first->GetId(), Buffer("to-first"), -1));
    // kAllClients succeeds once any client is connected; only the first client's deliveries are
    // checked.
    EXPECT_TRUE(server->Send(kAllClients, Buffer("to-all"), -1));

    EXPECT_FALSE(first->Send(first->GetId(), Buffer("x"), -1)) << "own id";
    EXPECT_FALSE(first->Send(kServerTarget, Buffer(""), -1)) << "empty";
    EXPECT_TRUE(first->Send(kServerTarget, Buffer("to-server"), -1));
  });
  // Deliveries happen asynchronously on EVENT, so the test waits for them before reading the
  // records.
  ASSERT_TRUE(first_got->WaitForCount(2));
  ASSERT_TRUE(server_got->WaitForCount(1));
  // Each delivery names its sender: the server sees the first client's id, and the client sees the
  // server's.
  EXPECT_EQ(server_got->messages[0], std::make_pair(first->GetId(), std::string("to-server")));
  EXPECT_EQ(first_got->messages[0], std::make_pair(server->GetId(), std::string("to-first")));
  EXPECT_EQ(first_got->messages[1], std::make_pair(server->GetId(), std::string("to-all")));
  EXPECT_FALSE(server_got->off_event || first_got->off_event);

  OnMain([&] {
    first->Close();
    second->Close();
    server->Close();
    // Once closed, a client host refuses to send.
    EXPECT_FALSE(first->Send(kServerTarget, Buffer("late"), -1));
    first = second = nullptr;
    server = nullptr;
  });
}

TEST_F(HostTest, ReplacedDelegateIsDeletedAndNoLongerCalled) {
  auto old_got = std::make_shared<Deliveries>();
  auto new_got = std::make_shared<Deliveries>();
  scoped_refptr<ServerChannelHost> host;
  OnMain([&] {
    host = new ServerChannelHost;
    host->RegisterMessageDelegate(std::make_unique<RecordingDelegate>(old_got));
    // Registering again replaces the first delegate; the host deletes the replaced one.
    host->RegisterMessageDelegate(std::make_unique<RecordingDelegate>(new_got));
  });
  // Both replacements run on EVENT in order; a task behind them sees it.
  ASSERT_TRUE(ChromeThread::PostWaitableTask(ChromeThread::EVENT, KS_FROM_HERE, [] {}, kWaitMs));
  // Counted after the EVENT task, so the deletion has run: the old delegate exactly once, the new
  // one not at all.
  EXPECT_EQ(1, old_got->deleted);
  EXPECT_EQ(0, new_got->deleted);
  // Registering null deletes the current delegate and leaves none.
  OnMain([&] { host->RegisterMessageDelegate(nullptr); });
  ASSERT_TRUE(ChromeThread::PostWaitableTask(ChromeThread::EVENT, KS_FROM_HERE, [] {}, kWaitMs));
  EXPECT_EQ(1, new_got->deleted);
  // The host is released on MAIN, the thread that made it.
  OnMain([&] { host = nullptr; });
}

TEST_F(HostTest, ClientWithoutServerTriesThreeTimes) {
  OnMain([&] {
    scoped_refptr<ClientChannelHost> client(new ClientChannelHost);
    const auto start = std::chrono::steady_clock::now();
    // Init blocks on MAIN through every try before returning false, so the elapsed time covers all
    // three.
    EXPECT_FALSE(client->Init(UniqueName("absent")));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Two pauses of 200 ms between three tries (timer granularity aside).
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 380);
    // A failed Init leaves the host with no id.
    EXPECT_EQ(kNoId, client->GetId());
  });
}

}  // namespace
}  // namespace test
}  // namespace channel
}  // namespace ks
