// ChromeThread: the process's named service threads and posting work to
// them by identifier.
//
// Six identifiers name the threads; their numeric order is their lifetime
// order: a thread with a smaller identifier outlives every thread with a
// larger one (the runtime starts and stops them in that discipline). The
// threads themselves are started and stopped by ChromeThreadRunner.
//
// Every operation here is static and may be called from any thread.
// Identifiers outside 0..5 are refused (false, null or nothing done).
// Posts to a thread that is not running return false and drop the task;
// nothing is queued for later. Tasks still queued when a thread stops are
// dropped without running. Delays and time-outs given as int64_t are
// milliseconds; a negative time-out means no limit.
#ifndef KS_BASE_CHROME_THREAD_H_
#define KS_BASE_CHROME_THREAD_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/closure.h"
#include "base/ks_export.h"
#include "base/location.h"
#include "base/message_loop_proxy.h"
#include "base/time_ticks.h"
#include "base/waitable_event.h"

namespace ks {
namespace base {

class ChromeThreadImpl;
class MessageLoop;
class SequencedWorkerPool;

// Hooks run on a named thread: Init after its loop exists and before the
// thread that started it is released; CleanUp after its loop has quit. Set
// with ChromeThread::SetDelegate; not owned by the runtime.
class ChromeThreadDelegate {
 public:
  virtual ~ChromeThreadDelegate() = default;
  virtual void Init() = 0;
  virtual void CleanUp() = 0;
};

class KS_BASE_API ChromeThread {
 public:
  enum ID {
    MAIN = 0,  // "KSChromeMainThread", default loop
    UI,        // "KSChromeUIThread", UI loop
    IO,        // "KSChromeIOThread", IO loop
    EVENT,     // "KSChromeEventThread", default loop
    PLUGIN,    // "KSChromePluginThread", UI loop
    FILE,      // "KSChromeFileThread", not startable through the runner
    ID_COUNT
  };

  ChromeThread() = delete;

  // True when the thread's loop existed and took the task.
  static bool PostTask(ID id, const Location& from, Closure task);
  static bool PostDelayedTask(ID id, const Location& from, Closure task, int64_t delay_ms);
  static bool PostDelayedTask(ID id, const Location& from, Closure task, TimeDelta delay);
  // The task never runs inside a nested loop.
  static bool PostNonNestableTask(ID id, const Location& from, Closure task);
  static bool PostNonNestableDelayedTask(ID id, const Location& from, Closure task, int64_t delay_ms);
  static bool PostNonNestableDelayedTask(ID id, const Location& from, Closure task, TimeDelta delay);
  // After `task` ran on `id`, `reply` is posted to the calling thread's
  // loop; false when the caller has no loop or the post fails.
  static bool PostTaskAndReply(ID id, const Location& from, Closure task, Closure reply);
  // Posts `task` and waits until it finished, at most `timeout_ms`. True
  // only when it was posted and finished in time. After a time-out the task
  // is not cancelled and may still run. Called on `id` itself it cannot
  // wait for its own task: it posts it and returns false at once.
  static bool PostWaitableTask(ID id, const Location& from, Closure task, int64_t timeout_ms);

  // The blocking pool (at most 3 workers, "CoreBlockingWorkerWorker<n>").
  static bool PostBlockingPoolTask(const Location& from, Closure task);
  static bool PostBlockingPoolTaskAndReply(const Location& from, Closure task, Closure reply);
  // Tasks with the same sequence name run one at a time in posting order.
  static bool PostBlockingPoolSequencedTask(const std::string& sequence_name, const Location& from,
                                            Closure task);
  // Runs `task` on the pool and waits at most `timeout_ms` for it; true
  // when it finished in time. After a time-out the task still runs.
  static bool PostBlockingPoolTaskAndWait(const Location& from, Closure task, int64_t timeout_ms);
  // Runs `task` on the pool; the worker signals `event` (if not null) once
  // the task is done. The event is shared so a waiter may give up first.
  static void TransferBlockingTask(const Location& from, Closure task, std::shared_ptr<WaitableEvent> event);
  // Signals `event` if it is not null.
  static void SignalBlockingEvent(const std::shared_ptr<WaitableEvent>& event);
  // Created on first call; never shut down.
  static SequencedWorkerPool* GetBlockingPool();

  // True when the calling thread is the live thread `id`.
  static bool CurrentlyOn(ID id);
  // True when thread `id` is registered and has a loop.
  static bool IsMessageLoopValid(ID id);
  // True, with *id set, when the calling thread is one of the named threads.
  static bool GetCurrentThreadIdentifier(ID* id);
  // A new proxy posting to `id`; it may be made for a thread that does not
  // run (posts then fail). Null for an identifier outside 0..5.
  static scoped_refptr<MessageLoopProxy> GetMessageLoopProxyForThread(ID id);
  // Replaces the delegate of `id` (null removes it). Takes effect for the
  // next Init/CleanUp of that thread; the caller keeps ownership and must
  // keep it alive while the thread may use it.
  static void SetDelegate(ID id, ChromeThreadDelegate* delegate);

  // The thread name of `id`, e.g. "KSChromeIOThread"; empty when invalid.
  static const char* GetThreadName(ID id);

 private:
  friend class ChromeThreadImpl;

  static bool PostTaskHelper(ID id, const Location& from, Closure task, TimeDelta delay, bool nestable);

  // Registry updates made by ChromeThreadImpl (see chrome_thread.cc).
  static void RegisterThread(ID id, ChromeThreadImpl* thread);
  static void UnregisterThread(ID id, ChromeThreadImpl* thread);
  static void PublishLoop(ID id, ChromeThreadImpl* thread, MessageLoop* loop,
                          scoped_refptr<MessageLoopProxy> runner);
  static void UnpublishLoop(ID id, MessageLoop* loop);
  static ChromeThreadDelegate* GetDelegate(ID id);
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_CHROME_THREAD_H_
