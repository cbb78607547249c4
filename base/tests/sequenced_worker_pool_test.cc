// A pool of its own (the blocking pool is covered with the named threads):
// shutdown lets queued tasks run, refuses later ones, and replies reach the
// poster's loop.
#include "base/sequenced_worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/message_loop.h"
#include "base/waitable_event.h"

namespace ks {
namespace base {
namespace {

TEST(SequencedWorkerPoolTest, ShutdownRunsQueuedTasksAndRefusesLaterOnes) {
  std::atomic<int> ran{0};
  {
    SequencedWorkerPool pool(2, "TestPool");
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(pool.PostWorkerTask(KS_FROM_HERE, [&ran] { ++ran; }));
    pool.Shutdown();
    EXPECT_EQ(ran.load(), 20);
    EXPECT_FALSE(pool.PostWorkerTask(KS_FROM_HERE, [&ran] { ++ran; }));
  }
  EXPECT_EQ(ran.load(), 20);
}

TEST(SequencedWorkerPoolTest, ReplyRunsOnThePostersLoop) {
  MessageLoop loop;
  SequencedWorkerPool pool(1, "TestPool");
  bool task_on_worker = false, reply_on_loop = false;
  ASSERT_TRUE(pool.PostWorkerTaskAndReply(KS_FROM_HERE, [&] { task_on_worker = pool.RunsTasksOnCurrentThread(); },
                                          [&] {
                                            reply_on_loop = MessageLoop::current() == &loop;
                                            loop.Quit();
                                          }));
  loop.Run();
  EXPECT_TRUE(task_on_worker);
  EXPECT_TRUE(reply_on_loop);
  EXPECT_FALSE(pool.RunsTasksOnCurrentThread());
}

}  // namespace
}  // namespace base
}  // namespace ks
