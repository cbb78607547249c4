// BaseService and its ServiceImpl: waits that time out, what reaches the
// listeners, and the status values.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "base/chrome_thread.h"
#include "base/waitable_event.h"
#include "framework/base_service.h"
#include "framework/messaging_runtime.h"
#include "framework/service_impl.h"
#include "messaging_test_support.h"

namespace ks {
namespace framework {
namespace {

using base::ChromeThread;
using base::scoped_refptr;
using ks_messaging_test::Inbox;
using ks_messaging_test::kWaitMs;
using ks_messaging_test::UniqueServiceName;

// Each test starts the runtime and stops it again in TearDown.
class BaseServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartMessagingRuntime()); }
  void TearDown() override { StopMessagingRuntime(); }

  // Keeps MAIN busy until the returned event is signalled.
  static std::shared_ptr<base::WaitableEvent> BlockMain() {
    auto release = std::make_shared<base::WaitableEvent>();
    auto started = std::make_shared<base::WaitableEvent>();
    ChromeThread::PostTask(ChromeThread::MAIN, KS_FROM_HERE, [release, started] {
      started->Signal();
      // The wait is bounded by kWaitMs, so MAIN frees itself even if the event is never signalled.
      release->TimedWait(base::TimeDelta::FromMilliseconds(kWaitMs));
    });
    // Waiting until the task runs means later MAIN tasks queue behind it.
    EXPECT_TRUE(started->TimedWait(base::TimeDelta::FromMilliseconds(kWaitMs)));
    return release;
  }

  static void SettleOn(ChromeThread::ID id) {
    // Fails the test if an empty task posted to that thread has not run within kWaitMs; the tests
    // use it to let earlier tasks there finish.
    ASSERT_TRUE(ChromeThread::PostWaitableTask(id, KS_FROM_HERE, [] {}, kWaitMs));
  }
};

TEST_F(BaseServiceTest, RefusesAnEmptyNameAndAModeWithoutBits) {
  // An empty name and a mode with no bits set both make Init fail, leaving the id at -1.
  scoped_refptr<BaseService> unnamed(new BaseService(BaseService::kServerMode));
  EXPECT_FALSE(unnamed->Init(""));
  scoped_refptr<BaseService> modeless(new BaseService(0));
  EXPECT_FALSE(modeless->Init(UniqueServiceName("modeless")));
  EXPECT_EQ(-1, modeless->communication_id());
}

// A client start that takes too long gives up; the start still runs later
// and writes its result, which must find its storage alive.
TEST_F(BaseServiceTest, TimedOutClientStartFinishesHarmlessly) {
  ServiceTimeouts timeouts;
  // The 100 ms limits let Init give up while MAIN is still blocked; the 30 s bound only checks
  // that it did not wait for MAIN.
  timeouts.client_init_ms = 100;
  timeouts.shutdown_ms = 100;
  const std::shared_ptr<base::WaitableEvent> release = BlockMain();
  scoped_refptr<BaseService> service(new BaseService(BaseService::kClientMode, timeouts));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(service->Init(UniqueServiceName("late")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(-1, service->communication_id());
  // Its shut-down times out too, and the service is gone before MAIN runs
  // either task.
  service = nullptr;
  release->Signal();
  // Settling MAIN and then EVENT lets the late tasks, and whatever they post, finish before
  // TearDown stops the threads.
  SettleOn(ChromeThread::MAIN);
  SettleOn(ChromeThread::EVENT);
}

TEST_F(BaseServiceTest, ListenersGetOneWayMessagesInOrder) {
  // The impl is never initialised: the test calls OnMessage itself, on EVENT, as the delegate
  // would.
  scoped_refptr<BaseService::ServiceImpl> impl(new BaseService::ServiceImpl);
  Inbox first, second;
  ChromeThread::PostTask(ChromeThread::EVENT, KS_FROM_HERE, [impl, &first, &second] {
    impl->AddListener(&Inbox::Listener, &first);
    impl->AddListener(&Inbox::Listener, &second);
    auto buffer = [](const char* text) {
      return scoped_refptr<ipc::MessageBuffer>(new ipc::MessageBuffer(text, std::strlen(text)));
    };
    // -1 is passed as the one-way tag here; source 11 (tag 5) and source 12 (null buffer) are
    // dropped, while 13 and 14 arrive.
    impl->OnMessage(11, buffer("tagged"), 5);  // not one-way: not delivered
    impl->OnMessage(12, nullptr, -1);
    impl->OnMessage(13, buffer(""), -1);
    impl->OnMessage(14, buffer("one-way"), -1);
  });
  SettleOn(ChromeThread::EVENT);
  for (Inbox* inbox : {&first, &second}) {
    const auto messages = inbox->messages();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(13, messages[0].source);
    // The empty buffer is delivered, with size 0.
    EXPECT_EQ(0u, messages[0].size);
    EXPECT_EQ(14, messages[1].source);
    EXPECT_EQ("one-way", messages[1].text);
  }
  // Whichever thread drops the last reference, the object is destroyed on EVENT, and the settle
  // below waits for that.
  ChromeThread::PostTask(ChromeThread::EVENT, KS_FROM_HERE, [impl] {});
  impl = nullptr;
  SettleOn(ChromeThread::EVENT);
}

TEST(ServiceStatusTest, LostConnectionsReport255) {
  // Events 1 and 2 map to 255; events 0 and 3, like any other code, map to 0.
  EXPECT_EQ(255, StatusForChannelEvent(1));
  EXPECT_EQ(255, StatusForChannelEvent(2));
  EXPECT_EQ(0, StatusForChannelEvent(0));
  EXPECT_EQ(0, StatusForChannelEvent(3));
}

}  // namespace
}  // namespace framework
}  // namespace ks
