// Synchronous sends across processes: the test is the client (SyncChannel
// on the test thread); ks_ipc_test_peer's sync-server answers.
#include "ipc/sync_channel.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "base/chrome_thread.h"
#include "base/waitable_event.h"
#include "ipc/framework_messages.h"
#include "ipc/sync_message.h"
#include "ipc/sync_message_filter.h"
#include "ipc_test_support.h"

namespace ks {
namespace ipc {
namespace test {
namespace {

using base::ChromeThread;
constexpr int64_t kLongWaitMs = 30000;

// A control-routed sync request of `type` with no arguments, whose reply deserializer reads one
// int into *out; `out` must outlive the send, and the tests preset it to -5 to show it stays
// untouched when a send fails.
std::unique_ptr<SyncMessage> NewRequest(uint32_t type, int* out) {
  return std::make_unique<SyncMessage>(
      kRoutingIdControl, type, Message::PRIORITY_NORMAL,
      MakeReplyDeserializer([out](PickleIterator* iter) { return iter->ReadInt(out); }));
}

// An increment request carrying `value`; the tests expect value + 1 back, so 99 gives 100 and, in
// the loop below, i = 3 sends 30 and gets 31.
std::unique_ptr<SyncMessage> NewIncrement(int value, int* out) {
  std::unique_ptr<SyncMessage> request = NewRequest(kIncrementType, out);
  request->WriteInt(value);
  return request;
}

// One peer process and one client SyncChannel per test; every test calls Connect first, so
// channel_ and listener_ exist before any send.
class SyncChannelTest : public IpcTest {
 protected:
  // Starts the responder, waits until its pipe exists, connects to it.
  void Connect() {
    const std::string id = UniqueChannelId("sync");
    const std::wstring ready_name = L"ks_ipc_test_ready." + Wide(id);
    // Manual-reset and initially unsignalled, under a name the peer is given, so the peer can open
    // the event and signal it once its pipe exists.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
    ASSERT_NE(ready, nullptr);
    // The peer's arguments are its mode, the channel id to serve and the name of the event to
    // signal.
    ASSERT_TRUE(StartPeer(&peer_, {L"sync-server", Wide(id), ready_name}));
    // The wait comes before Init because a client-mode Init connects to the peer's pipe, which
    // must already exist.
    const DWORD waited = WaitForSingleObject(ready, static_cast<DWORD>(kLongWaitMs));
    // The handle is closed before the assertion, so a timed-out wait does not leave it open.
    CloseHandle(ready);
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    listener_ = NewListener();
    // The same event is later handed to SyncMessageFilter; signalling it is what fails waiting
    // sends in the shutdown tests.
    shutdown_ = std::make_shared<base::WaitableEvent>();
    channel_ = std::make_unique<SyncChannel>(listener_.get(), io_runner_, shutdown_);
    ASSERT_TRUE(channel_->Init(id, Channel::MODE_CLIENT));
  }

  void TearDown() override {
    channel_.reset();
    IpcTest::TearDown();
  }

  ks_test::ChildProcess peer_;
  std::unique_ptr<RecordingListener> listener_;
  std::shared_ptr<base::WaitableEvent> shutdown_;
  std::unique_ptr<SyncChannel> channel_;
};

TEST_F(SyncChannelTest, ReplyValuesReachTheCaller) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  int32_t id = -1;
  ASSERT_TRUE(channel_->Send(ChannelMsg_ClientQueryId::NewRequest(&id)));
  // The query-id request gets the server's fixed answer, 4242.
  EXPECT_EQ(id, kServerQueryIdAnswer);
  for (int i = 0; i < 20; ++i) {
    int out = 0;
    ASSERT_TRUE(channel_->Send(NewIncrement(i * 10, &out)));
    EXPECT_EQ(out, i * 10 + 1);
  }
  EXPECT_TRUE(listener_->messages().empty());  // replies never reach the listener
}

TEST_F(SyncChannelTest, ErrorReplyFailsTheSend) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  int out = -5;
  // An error reply makes Send return false without running the deserializer, so out keeps -5.
  EXPECT_FALSE(channel_->Send(NewRequest(kErrorReplyType, &out)));
  EXPECT_EQ(out, -5);
  // The channel is still fine.
  ASSERT_TRUE(channel_->Send(NewIncrement(1, &out)));
  EXPECT_EQ(out, 2);
}

TEST_F(SyncChannelTest, TimeOutFailsTheSendAndTheChannelGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  int out = -5;
  // The server never answers kNoReplyType, so the 100 ms limit expires and the send fails.
  EXPECT_FALSE(channel_->SendWithTimeout(NewRequest(kNoReplyType, &out), 100));
  EXPECT_EQ(out, -5);
  // A reply-bearing send with the long limit succeeds after the timed-out one: 7 comes back as 8.
  ASSERT_TRUE(channel_->SendWithTimeout(NewIncrement(7, &out), static_cast<int>(kLongWaitMs)));
  EXPECT_EQ(out, 8);
}

TEST_F(SyncChannelTest, ShutdownEventReleasesTheWaiterAndFailsLaterSends) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The delayed task gets its own copy of the shared pointer, which keeps the event alive until
  // the task runs.
  const std::shared_ptr<base::WaitableEvent> shutdown = shutdown_;
  // Signalled from another thread while (or before) the send waits; either
  // way the send fails.
  ASSERT_TRUE(ChromeThread::PostDelayedTask(ChromeThread::IO, KS_FROM_HERE, [shutdown] { shutdown->Signal(); },
                                            int64_t{50}));
  int out = -5;
  EXPECT_FALSE(channel_->Send(NewRequest(kNoReplyType, &out)));
  // The event stays signalled, so this send fails too and out is never written.
  EXPECT_FALSE(channel_->Send(NewIncrement(1, &out)));
  EXPECT_EQ(out, -5);
}

TEST_F(SyncChannelTest, PeerVanishingReleasesTheWaiter) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  int out = -5;
  // The peer goes away without replying, which releases the waiting send.
  EXPECT_FALSE(channel_->Send(NewRequest(kVanishType, &out)));
  // Waits for the listener to record the channel error, so the next check sees a closed channel.
  ASSERT_TRUE(RunUntil([&] { return listener_->errors() > 0; }));
  // A closed channel fails further sends at once.
  EXPECT_FALSE(channel_->Send(NewIncrement(1, &out)));
  EXPECT_EQ(out, -5);
}

TEST_F(SyncChannelTest, OneWayMessagesDoNotWait) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // A message that expects no reply succeeds even with a zero limit, because nothing waits for an
  // answer.
  EXPECT_TRUE(channel_->SendWithTimeout(NewTestMessage(1, 10), 0));
  EXPECT_TRUE(channel_->Send(NewTestMessage(2, 10)));
}

TEST_F(SyncChannelTest, SyncMessageFilterSendsFromOtherThreads) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The filter shares the channel's shutdown event, so signalling it also releases filter sends.
  base::scoped_refptr<SyncMessageFilter> filter(new SyncMessageFilter(shutdown_));
  channel_->AddFilter(filter.get());
  // From a blocking-pool worker, which has no loop of its own.
  int32_t id = -1;
  int incremented = 0;
  // The lambda captures id and incremented by reference; this call returns only after the worker
  // task has run, or fails after kLongWaitMs.
  ASSERT_TRUE(ChromeThread::PostBlockingPoolTaskAndWait(KS_FROM_HERE, [&] {
    EXPECT_TRUE(filter->Send(ChannelMsg_ClientQueryId::NewRequest(&id)));
    EXPECT_TRUE(filter->Send(NewIncrement(99, &incremented)));
    int unchanged = -5;
    EXPECT_FALSE(filter->Send(NewRequest(kErrorReplyType, &unchanged)));
    EXPECT_EQ(unchanged, -5);
  }, kLongWaitMs));
  EXPECT_EQ(id, kServerQueryIdAnswer);
  EXPECT_EQ(incremented, 100);

  // On the IO thread a synchronous send could never finish: refused.
  bool from_io = true;
  ASSERT_TRUE(ChromeThread::PostWaitableTask(ChromeThread::IO, KS_FROM_HERE, [&] {
    int out;
    from_io = filter->Send(NewIncrement(1, &out));
  }, kLongWaitMs));
  EXPECT_FALSE(from_io);

  // The shutdown event releases a filter send that waits.
  const std::shared_ptr<base::WaitableEvent> shutdown = shutdown_;
  ASSERT_TRUE(ChromeThread::PostDelayedTask(ChromeThread::IO, KS_FROM_HERE, [shutdown] { shutdown->Signal(); },
                                            int64_t{50}));
  bool released = true;
  // Signalled after 50 ms, the event makes this unanswered request return false.
  ASSERT_TRUE(ChromeThread::PostBlockingPoolTaskAndWait(KS_FROM_HERE, [&] {
    int out;
    released = filter->Send(NewRequest(kNoReplyType, &out));
  }, kLongWaitMs));
  EXPECT_FALSE(released);
}

}  // namespace
}  // namespace test
}  // namespace ipc
}  // namespace ks
