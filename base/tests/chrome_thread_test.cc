// Named threads: reference-counted start and stop, posting by identifier,
// waitable tasks, the blocking pool, delegates and the start-up counter.
#include "base/chrome_thread.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/chrome_thread_runner.h"
#include "base/lock.h"
#include "base/message_loop.h"
#include "base/platform_thread.h"
#include "base/sequenced_worker_pool.h"
#include "base/start_up_main.h"
#include "base/thread_message_loop_proxy.h"
#include "base/waitable_event.h"

namespace ks {
namespace base {
namespace {

// The same 30-second bound, as a TimeDelta for event waits and in milliseconds for calls that take
// an integer timeout; long enough that only a hang fails a test.
constexpr TimeDelta kLongWait = TimeDelta::FromSeconds(30);
constexpr int64_t kLongWaitMs = 30000;

// Every test leaves no named thread behind, whatever it asserted.
class ChromeThreadTest : public ::testing::Test {
 protected:
  // ShutDownAllThreads clears every start count, so a test that stops at a failed ASSERT midway
  // does not leave a thread running into the next test.
  void TearDown() override { ChromeThreadRunner::ShutDownAllThreads(); }
};

// Runs `task` on `id` and waits for it (the test's own sync point).
void RunOn(ChromeThread::ID id, Closure task) {
  // An ASSERT inside a void helper returns from the helper only; the calling test goes on after a
  // timeout, but the failure is recorded.
  ASSERT_TRUE(ChromeThread::PostWaitableTask(id, KS_FROM_HERE, std::move(task), kLongWaitMs));
}

TEST_F(ChromeThreadTest, StartAndStopAreReferenceCounted) {
  // StartThread on a running thread adds a count: MAIN keeps running until it has been stopped as
  // often as it was started, and a stop with nothing started returns -1.
  EXPECT_EQ(ChromeThreadRunner::StartThread(ChromeThread::MAIN), 0);
  EXPECT_EQ(ChromeThreadRunner::StartThread(ChromeThread::MAIN), 1);
  EXPECT_TRUE(ChromeThread::IsMessageLoopValid(ChromeThread::MAIN));

  EXPECT_EQ(ChromeThreadRunner::StopThread(ChromeThread::MAIN), 0);
  EXPECT_TRUE(ChromeThread::IsMessageLoopValid(ChromeThread::MAIN));
  EXPECT_TRUE(ChromeThread::PostWaitableTask(ChromeThread::MAIN, KS_FROM_HERE, [] {}, kLongWaitMs));

  EXPECT_EQ(ChromeThreadRunner::StopThread(ChromeThread::MAIN), 0);
  EXPECT_FALSE(ChromeThread::IsMessageLoopValid(ChromeThread::MAIN));
  EXPECT_FALSE(ChromeThread::PostTask(ChromeThread::MAIN, KS_FROM_HERE, [] {}));
  EXPECT_EQ(ChromeThreadRunner::StopThread(ChromeThread::MAIN), -1);
}

TEST_F(ChromeThreadTest, EachStartableThreadGetsItsNameAndLoopType) {
  struct Case {
    ChromeThread::ID id;
    const char* name;
    MessageLoop::Type type;
  };
  // Each identifier that StartThread accepts, with the thread name and loop type it must get; FILE
  // is absent because it cannot be started.
  const Case cases[] = {
      {ChromeThread::MAIN, "KSChromeMainThread", MessageLoop::TYPE_DEFAULT},
      {ChromeThread::UI, "KSChromeUIThread", MessageLoop::TYPE_UI},
      {ChromeThread::IO, "KSChromeIOThread", MessageLoop::TYPE_IO},
      {ChromeThread::EVENT, "KSChromeEventThread", MessageLoop::TYPE_DEFAULT},
      {ChromeThread::PLUGIN, "KSChromePluginThread", MessageLoop::TYPE_UI},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ChromeThreadRunner::StartThread(c.id), 0);
    std::string name;
    MessageLoop::Type type = MessageLoop::TYPE_DEFAULT;
    bool on_it = false;
    // Starts as FILE, which no case uses, so the comparison with c.id fails if
    // GetCurrentThreadIdentifier leaves it unwritten.
    ChromeThread::ID seen = ChromeThread::FILE;
    bool identified = false;
    // The lambda captures locals by reference, which holds only because RunOn waits until it has
    // run.
    RunOn(c.id, [&] {
      name = PlatformThread::GetName();
      type = MessageLoop::current()->type();
      on_it = ChromeThread::CurrentlyOn(c.id);
      identified = ChromeThread::GetCurrentThreadIdentifier(&seen);
    });
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(type, c.type);
    EXPECT_TRUE(on_it);
    EXPECT_TRUE(identified);
    EXPECT_EQ(seen, c.id);
    EXPECT_FALSE(ChromeThread::CurrentlyOn(c.id));  // not from the test thread
  }
}

TEST_F(ChromeThreadTest, FileAndUnknownIdentifiersAreRefused) {
  EXPECT_EQ(ChromeThreadRunner::StartThread(ChromeThread::FILE), -1);
  EXPECT_FALSE(ChromeThread::IsMessageLoopValid(ChromeThread::FILE));
  EXPECT_EQ(ChromeThreadRunner::StopThread(ChromeThread::FILE), -1);
  // Each value is cast to ID, and the test expects every entry point below to refuse it.
  for (int raw : {-1, 6, 1000}) {
    SCOPED_TRACE(raw);
    const auto id = static_cast<ChromeThread::ID>(raw);
    EXPECT_EQ(ChromeThreadRunner::StartThread(id), -1);
    EXPECT_FALSE(ChromeThread::PostTask(id, KS_FROM_HERE, [] {}));
    EXPECT_FALSE(ChromeThread::PostWaitableTask(id, KS_FROM_HERE, [] {}, 10));
    EXPECT_FALSE(ChromeThread::IsMessageLoopValid(id));
    EXPECT_FALSE(ChromeThread::CurrentlyOn(id));
    EXPECT_EQ(ChromeThread::GetMessageLoopProxyForThread(id), nullptr);
    ChromeThread::SetDelegate(id, nullptr);  // must not write out of bounds
  }
}

TEST_F(ChromeThreadTest, PostingToAThreadThatDoesNotRunFailsAndDropsTheTask) {
  bool ran = false;
  // The task owns a copy of alive; once the test's own reference is reset, watch expires only if
  // the refused task itself was destroyed.
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  EXPECT_FALSE(ChromeThread::PostTask(ChromeThread::EVENT, KS_FROM_HERE, [&ran, alive] { ran = true; }));
  alive.reset();
  EXPECT_TRUE(watch.expired());  // the refused task was destroyed
  // Starting the thread later does not bring the task back.
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::EVENT), 0);
  // An empty waitable task goes through the EVENT loop, so a task that had come back would have
  // run before ran is checked.
  RunOn(ChromeThread::EVENT, [] {});
  EXPECT_FALSE(ran);

  // A proxy is returned for UI even though UI was never started; posting through it fails, and it
  // does not claim the test thread.
  scoped_refptr<MessageLoopProxy> proxy = ChromeThread::GetMessageLoopProxyForThread(ChromeThread::UI);
  EXPECT_FALSE(proxy->PostTask(KS_FROM_HERE, [] {}));
  EXPECT_FALSE(proxy->RunsTasksOnCurrentThread());
}

TEST_F(ChromeThreadTest, ThreadMessageLoopProxyPostsByIdentifier) {
  // Taken before EVENT starts: the proxy posts by identifier, so it reaches the thread running at
  // post time and fails again after the stop.
  scoped_refptr<MessageLoopProxy> proxy = ChromeThread::GetMessageLoopProxyForThread(ChromeThread::EVENT);
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::EVENT), 0);
  WaitableEvent done;
  bool on_event = false;
  ASSERT_TRUE(proxy->PostTask(KS_FROM_HERE, [&] {
    on_event = proxy->RunsTasksOnCurrentThread();
    done.Signal();
  }));
  ASSERT_TRUE(done.TimedWait(kLongWait));
  EXPECT_TRUE(on_event);
  ChromeThreadRunner::StopThread(ChromeThread::EVENT);
  EXPECT_FALSE(proxy->PostTask(KS_FROM_HERE, [] {}));
}

TEST_F(ChromeThreadTest, WaitableTaskTimesOutAndStillFinishesLater) {
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::MAIN), 0);
  // The task holds both events by shared_ptr, so they outlive the PostWaitableTask call that gave
  // up waiting on it.
  auto release = std::make_shared<WaitableEvent>();
  auto finished = std::make_shared<WaitableEvent>();
  // A 50 ms timeout while the task blocks on release makes PostWaitableTask return false.
  EXPECT_FALSE(ChromeThread::PostWaitableTask(ChromeThread::MAIN, KS_FROM_HERE, [release, finished] {
    release->Wait();
    finished->Signal();
  }, 50));
  // The waiter has returned; the task signals its completion event after
  // that, which must still be valid.
  release->Signal();
  EXPECT_TRUE(finished->TimedWait(kLongWait));
  // A later waitable post that succeeds shows the timed-out task left MAIN's loop usable.
  EXPECT_TRUE(ChromeThread::PostWaitableTask(ChromeThread::MAIN, KS_FROM_HERE, [] {}, kLongWaitMs));
}

TEST_F(ChromeThreadTest, WaitableTaskPostedToItsOwnThreadDoesNotBlock) {
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::MAIN), 0);
  auto ran_later = std::make_shared<WaitableEvent>();
  bool result = true;
  RunOn(ChromeThread::MAIN, [&] {
    // Waiting on MAIN from MAIN with timeout -1 would wait for the loop that has to run the task;
    // the test expects false at once and the task to run once this task returns.
    result = ChromeThread::PostWaitableTask(ChromeThread::MAIN, KS_FROM_HERE, [ran_later] { ran_later->Signal(); },
                                            -1);
  });
  EXPECT_FALSE(result);
  EXPECT_TRUE(ran_later->TimedWait(kLongWait));
}

TEST_F(ChromeThreadTest, BlockingPoolTaskAndWaitTimesOutAndStillFinishesLater) {
  auto release = std::make_shared<WaitableEvent>();
  auto finished = std::make_shared<WaitableEvent>();
  // The same timeout pattern for the blocking pool: false after 50 ms, with the task finishing
  // later on its worker.
  EXPECT_FALSE(ChromeThread::PostBlockingPoolTaskAndWait(KS_FROM_HERE, [release, finished] {
    release->Wait();
    finished->Signal();
  }, 50));
  release->Signal();
  EXPECT_TRUE(finished->TimedWait(kLongWait));

  bool ran = false;
  // Capturing ran by reference holds here because the wait succeeded before the test reads it.
  EXPECT_TRUE(ChromeThread::PostBlockingPoolTaskAndWait(KS_FROM_HERE, [&ran] { ran = true; }, kLongWaitMs));
  EXPECT_TRUE(ran);
}

TEST_F(ChromeThreadTest, TransferBlockingTaskSignalsFromTheWorker) {
  auto event = std::make_shared<WaitableEvent>();
  std::string worker_name;
  // TransferBlockingTask returns nothing; the event it is given is the only sign that the task
  // ran.
  ChromeThread::TransferBlockingTask(KS_FROM_HERE, [&worker_name] { worker_name = PlatformThread::GetName(); },
                                     event);
  ASSERT_TRUE(event->TimedWait(kLongWait));
  // rfind from position 0 is a prefix test: the name must begin with the pool's prefix plus
  // Worker, whatever number follows.
  EXPECT_EQ(worker_name.rfind("CoreBlockingWorkerWorker", 0), 0u) << worker_name;
  ChromeThread::SignalBlockingEvent(nullptr);  // a null event is ignored
}

TEST_F(ChromeThreadTest, BlockingPoolRunsAtMostThreeWorkers) {
  // Six tasks each hold a worker until release, so with a limit of three, three run and three stay
  // queued.
  constexpr int kTasks = 6;
  Lock lock;
  // Guarded by lock because the tasks run on different workers at once.
  int running = 0, peak = 0;
  std::set<std::string> names;
  auto release = std::make_shared<WaitableEvent>();
  auto three_running = std::make_shared<WaitableEvent>();
  std::vector<std::shared_ptr<WaitableEvent>> done;
  for (int i = 0; i < kTasks; ++i) {
    done.push_back(std::make_shared<WaitableEvent>());
    ASSERT_TRUE(ChromeThread::PostBlockingPoolTask(KS_FROM_HERE, [&, release, three_running, d = done.back()] {
      {
        AutoLock hold(lock);
        names.insert(PlatformThread::GetName());
        peak = std::max(peak, ++running);
        // Signalled when the third task enters; the other three cannot start until a worker is
        // free.
        if (running == 3) three_running->Signal();
      }
      release->Wait();
      {
        AutoLock hold(lock);
        --running;
      }
      d->Signal();
    }));
  }
  ASSERT_TRUE(three_running->TimedWait(kLongWait));
  release->Signal();
  for (auto& d : done) ASSERT_TRUE(d->TimedWait(kLongWait));
  // peak is exactly three: not more because of the pool limit, and not fewer because three_running
  // was reached.
  EXPECT_EQ(peak, 3);
  // Workers are numbered from 1 in start order, so these three names show three workers were
  // created and reused for the other three tasks.
  EXPECT_EQ(names, (std::set<std::string>{"CoreBlockingWorkerWorker1", "CoreBlockingWorkerWorker2",
                                          "CoreBlockingWorkerWorker3"}));
  EXPECT_EQ(ChromeThread::GetBlockingPool()->max_threads(), 3u);
}

TEST_F(ChromeThreadTest, SequencedPoolTasksRunOneAtATimeInOrder) {
  constexpr int kTasks = 40;
  // Shared with the tasks: the last one still touches it after signalling.
  struct State {
    Lock lock;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    WaitableEvent all_done;
  };
  auto state = std::make_shared<State>();
  for (int i = 0; i < kTasks; ++i) {
    // All forty tasks share one sequence; inside counts the sequenced tasks running, so a second
    // one entering while another runs sets overlapped.
    ASSERT_TRUE(ChromeThread::PostBlockingPoolSequencedTask("sequence", KS_FROM_HERE, [state, i] {
      if (state->inside.fetch_add(1) != 0) state->overlapped = true;
      SwitchToThread();  // give another worker the chance to break the rule
      {
        AutoLock hold(state->lock);
        state->order.push_back(i);
      }
      state->inside.fetch_sub(1);
      if (i == kTasks - 1) state->all_done.Signal();
    }));
    // Unsequenced tasks keep the other workers busy meanwhile.
    ChromeThread::PostBlockingPoolTask(KS_FROM_HERE, [] { SwitchToThread(); });
  }
  // Only the last sequenced task signals; the order check then shows that every earlier one ran
  // before it and in posting order.
  ASSERT_TRUE(state->all_done.TimedWait(kLongWait));
  EXPECT_FALSE(state->overlapped);
  AutoLock hold(state->lock);
  ASSERT_EQ(state->order.size(), static_cast<size_t>(kTasks));
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(state->order[i], i);
}

TEST_F(ChromeThreadTest, GetCurrentThreadIdentifierIsFalseOffTheNamedThreads) {
  ChromeThread::ID id;
  EXPECT_FALSE(ChromeThread::GetCurrentThreadIdentifier(&id));
  MessageLoop loop;  // a loop of its own does not make this a named thread
  EXPECT_FALSE(ChromeThread::GetCurrentThreadIdentifier(&id));
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::IO), 0);
  // Starting IO does not make the test thread a named thread, and a blocking pool worker is not
  // one either.
  EXPECT_FALSE(ChromeThread::GetCurrentThreadIdentifier(&id));
  bool from_pool = true;
  ASSERT_TRUE(ChromeThread::PostBlockingPoolTaskAndWait(
      KS_FROM_HERE, [&] { from_pool = ChromeThread::GetCurrentThreadIdentifier(&id); }, kLongWaitMs));
  EXPECT_FALSE(from_pool);
}

TEST_F(ChromeThreadTest, PostTaskAndReplyComesBackToTheCallingNamedThread) {
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::MAIN), 0);
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::IO), 0);
  auto replied = std::make_shared<WaitableEvent>();
  bool task_on_io = false, reply_on_main = false;
  // The reply goes to the loop of the thread that called PostTaskAndReply, so the call is made
  // inside a task on MAIN.
  RunOn(ChromeThread::MAIN, [&, replied] {
    EXPECT_TRUE(ChromeThread::PostTaskAndReply(
        ChromeThread::IO, KS_FROM_HERE, [&] { task_on_io = ChromeThread::CurrentlyOn(ChromeThread::IO); },
        [&, replied] {
          reply_on_main = ChromeThread::CurrentlyOn(ChromeThread::MAIN);
          replied->Signal();
        }));
  });
  ASSERT_TRUE(replied->TimedWait(kLongWait));
  EXPECT_TRUE(task_on_io);
  EXPECT_TRUE(reply_on_main);
  // From a thread without a loop there is nowhere to reply to.
  EXPECT_FALSE(ChromeThread::PostTaskAndReply(ChromeThread::IO, KS_FROM_HERE, [] {}, [] {}));
}

// Posts from a named thread to a thread with an equal or larger identifier
// take the lock-free path; those to a smaller one take the lock. Both keep
// the posting order.
TEST_F(ChromeThreadTest, PostsFromNamedThreadsKeepTheirOrder) {
  for (ChromeThread::ID id : {ChromeThread::MAIN, ChromeThread::IO, ChromeThread::EVENT})
    ASSERT_EQ(ChromeThreadRunner::StartThread(id), 0);
  struct Route {
    ChromeThread::ID from, to;
  };
  // The routes cover a post to another thread, a post to the thread itself, and a post from EVENT
  // to MAIN.
  for (Route r : {Route{ChromeThread::MAIN, ChromeThread::IO}, Route{ChromeThread::IO, ChromeThread::IO},
                  Route{ChromeThread::EVENT, ChromeThread::MAIN}}) {
    SCOPED_TRACE(testing::Message() << r.from << "->" << r.to);
    // 3000 posts in a burst give a reordering the chance to show; the final post signals done
    // after all of them on the same thread.
    constexpr int kCount = 3000;
    auto order = std::make_shared<std::vector<int>>();
    auto done = std::make_shared<WaitableEvent>();
    RunOn(r.from, [&] {
      for (int i = 0; i < kCount; ++i) {
        // An ASSERT here returns from the lambda only; done is still posted, and the size check
        // then catches the gap.
        ASSERT_TRUE(ChromeThread::PostTask(r.to, KS_FROM_HERE, [order, i] { order->push_back(i); }));
      }
      ChromeThread::PostTask(r.to, KS_FROM_HERE, [done] { done->Signal(); });
    });
    ASSERT_TRUE(done->TimedWait(kLongWait));
    ASSERT_EQ(order->size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ((*order)[i], i);
  }
}

TEST_F(ChromeThreadTest, DelayedAndNonNestablePostsRun) {
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::EVENT), 0);
  auto done = std::make_shared<WaitableEvent>();
  std::vector<std::string> order;
  const TimeTicks start = TimeTicks::Now();
  TimeDelta delayed_after;
  // order is written only on EVENT and read only after done; the 40 ms task signals it, and it
  // runs last.
  ASSERT_TRUE(ChromeThread::PostDelayedTask(ChromeThread::EVENT, KS_FROM_HERE, [&, done] {
    order.push_back("delayed");
    delayed_after = TimeTicks::Now() - start;
    done->Signal();
  }, int64_t{40}));
  ASSERT_TRUE(ChromeThread::PostNonNestableTask(ChromeThread::EVENT, KS_FROM_HERE,
                                                [&] { order.push_back("non-nestable"); }));
  ASSERT_TRUE(ChromeThread::PostNonNestableDelayedTask(ChromeThread::EVENT, KS_FROM_HERE,
                                                       [&] { order.push_back("non-nestable delayed"); },
                                                       TimeDelta::FromMilliseconds(10)));
  ASSERT_TRUE(done->TimedWait(kLongWait));
  // The undelayed task comes first, then the 10 ms one, then the 40 ms one, whatever the posting
  // order.
  EXPECT_EQ(order, (std::vector<std::string>{"non-nestable", "non-nestable delayed", "delayed"}));
  // 39 rather than 40 allows one millisecond less than the delay.
  EXPECT_GE(delayed_after.InMilliseconds(), 39);
}

// Records on which thread the hooks ran and how often; the test thread reads the fields only after
// StartThread or StopThread has returned.
class RecordingDelegate : public ChromeThreadDelegate {
 public:
  void Init() override {
    init_on_ui = ChromeThread::CurrentlyOn(ChromeThread::UI);
    ++inits;
  }
  void CleanUp() override {
    cleanup_on_ui = ChromeThread::CurrentlyOn(ChromeThread::UI);
    ++cleanups;
  }
  int inits = 0, cleanups = 0;
  bool init_on_ui = false, cleanup_on_ui = false;
};

TEST_F(ChromeThreadTest, DelegateRunsOnTheThreadBeforeStartReturns) {
  RecordingDelegate delegate;
  ChromeThread::SetDelegate(ChromeThread::UI, &delegate);
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::UI), 0);
  EXPECT_EQ(delegate.inits, 1);  // before StartThread returned
  EXPECT_TRUE(delegate.init_on_ui);
  EXPECT_EQ(delegate.cleanups, 0);
  ASSERT_EQ(ChromeThreadRunner::StopThread(ChromeThread::UI), 0);
  EXPECT_EQ(delegate.cleanups, 1);
  EXPECT_TRUE(delegate.cleanup_on_ui);

  // Replaced by null: the next thread runs without hooks.
  ChromeThread::SetDelegate(ChromeThread::UI, nullptr);
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::UI), 0);
  ASSERT_EQ(ChromeThreadRunner::StopThread(ChromeThread::UI), 0);
  EXPECT_EQ(delegate.inits, 1);
  EXPECT_EQ(delegate.cleanups, 1);
}

TEST_F(ChromeThreadTest, TasksStillQueuedWhenTheLoopQuitsAreDropped) {
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::MAIN), 0);
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  bool ran = false;
  RunOn(ChromeThread::MAIN, [&ran, &alive] {
    // alive is moved into the task, so the queued task holds the only reference and watch expires
    // when the dropped task is destroyed.
    ChromeThread::PostTask(ChromeThread::MAIN, KS_FROM_HERE, [&ran, a = std::move(alive)] { ran = true; });
    // Quitting right after the post leaves that task in the queue when the loop ends.
    MessageLoop::current()->Quit();
  });
  // Stopping joins the thread, which has destroyed its loop by then.
  ASSERT_EQ(ChromeThreadRunner::StopThread(ChromeThread::MAIN), 0);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(watch.expired());
}

TEST_F(ChromeThreadTest, ShutDownAllThreadsStopsEveryCount) {
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::MAIN), 0);
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::MAIN), 1);
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::IO), 0);
  // Two starts of MAIN and one of IO are all undone at once; a later stop of MAIN then has no
  // start to match and returns -1.
  EXPECT_EQ(ChromeThreadRunner::ShutDownAllThreads(), 0);
  EXPECT_FALSE(ChromeThread::IsMessageLoopValid(ChromeThread::MAIN));
  EXPECT_FALSE(ChromeThread::IsMessageLoopValid(ChromeThread::IO));
  EXPECT_EQ(ChromeThreadRunner::StopThread(ChromeThread::MAIN), -1);
  // The runner starts afresh afterwards.
  EXPECT_EQ(ChromeThreadRunner::StartThread(ChromeThread::MAIN), 0);
}

TEST_F(ChromeThreadTest, OnlyTheLastShutdownChromeLibStopsTheThreads) {
  // StartupChromeLib returns the count after incrementing; with a count of 2, the first
  // ShutdownChromeLib only decrements, and the second reaches zero and stops MAIN.
  EXPECT_EQ(StartUpMain::StartupChromeLib(), 1);
  EXPECT_EQ(StartUpMain::StartupChromeLib(), 2);
  ASSERT_EQ(ChromeThreadRunner::StartThread(ChromeThread::MAIN), 0);
  StartUpMain::ShutdownChromeLib();
  EXPECT_TRUE(ChromeThread::IsMessageLoopValid(ChromeThread::MAIN));
  StartUpMain::ShutdownChromeLib();
  EXPECT_FALSE(ChromeThread::IsMessageLoopValid(ChromeThread::MAIN));
  StartUpMain::ShutdownChromeLib();  // unbalanced: nothing happens

  // A new round starts the runtime afresh.
  EXPECT_EQ(StartUpMain::StartupChromeLib(), 1);
  // After the runtime was torn down and set up again, MAIN starts once more, and the next last
  // ShutdownChromeLib stops it too.
  EXPECT_EQ(ChromeThreadRunner::StartThread(ChromeThread::MAIN), 0);
  EXPECT_TRUE(ChromeThread::PostWaitableTask(ChromeThread::MAIN, KS_FROM_HERE, [] {}, kLongWaitMs));
  StartUpMain::ShutdownChromeLib();
  EXPECT_FALSE(ChromeThread::IsMessageLoopValid(ChromeThread::MAIN));
}

}  // namespace
}  // namespace base
}  // namespace ks
