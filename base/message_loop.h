// MessageLoop: the single-thread task loop every named thread runs.
//
// Threading: a loop belongs to the thread that constructs it (it becomes
// that thread's MessageLoop::current() until destroyed). Post* may be called
// from any thread while the loop exists; to post from code that may outlive
// the loop, keep message_loop_proxy() instead of the loop pointer. Run,
// Quit, RunUntilIdle and the IO operations are for the loop's own thread.
//
// Ordering: immediate tasks run in posting order (for posts from one
// thread, and in the order the posts took the queue's lock for posts from
// several). A delayed task runs once its delay has passed, delayed tasks due
// at the same time in posting order. A non-nestable task posted while a
// nested Run is active waits until the outer Run resumes.
//
// Quitting: Quit() makes the innermost Run return once the task in progress
// ends; QuitClosure() posted as a task ("a quit behind the queued tasks")
// lets everything posted before it run first. Tasks still queued when the
// loop is destroyed are dropped without running.
//
// Types: TYPE_DEFAULT runs tasks and timers; TYPE_UI also dispatches the
// thread's window messages; TYPE_IO also delivers overlapped I/O
// completions (see MessageLoopForIO).
#ifndef KS_BASE_MESSAGE_LOOP_H_
#define KS_BASE_MESSAGE_LOOP_H_

#include <memory>

#include "base/closure.h"
#include "base/io_handler.h"
#include "base/ks_export.h"
#include "base/location.h"
#include "base/message_loop_proxy.h"
#include "base/message_pump.h"
#include "base/pending_task.h"
#include "base/time_ticks.h"

namespace ks {
namespace base {

class IncomingTaskQueue;

class KS_BASE_API MessageLoop : private MessagePump::Delegate {
 public:
  enum Type { TYPE_DEFAULT, TYPE_UI, TYPE_IO };

  explicit MessageLoop(Type type = TYPE_DEFAULT);
  virtual ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // The calling thread's loop, or null.
  static MessageLoop* current();

  // Any thread.
  void PostTask(const Location& from, Closure task);
  void PostDelayedTask(const Location& from, Closure task, TimeDelta delay);
  void PostNonNestableTask(const Location& from, Closure task);
  void PostNonNestableDelayedTask(const Location& from, Closure task, TimeDelta delay);

  // Loop thread. Runs tasks until Quit(); may be called again from inside a
  // task to run a nested loop.
  void Run();
  // Loop thread. Runs every task that is ready (and those they post), then
  // returns. Mostly for tests.
  void RunUntilIdle();
  // Loop thread. The innermost Run returns after the current task.
  void Quit();
  // A task that calls Quit() on this loop (run it on the loop's thread).
  Closure QuitClosure();

  Type type() const { return type_; }
  bool IsNested() const { return run_depth_ > 1; }
  const scoped_refptr<MessageLoopProxy>& message_loop_proxy() const { return proxy_; }

 protected:
  MessagePump* pump() const { return pump_.get(); }

 private:
  struct RunState {
    bool quit_requested = false;
    bool quit_when_idle = false;
  };

  void RunInternal(RunState* state);

  // MessagePump::Delegate
  bool DoWork() override;
  bool DoDelayedWork(TimeTicks* next) override;
  bool DoIdleWork() override;
  bool ShouldQuit() const override;

  // Runs the task now, or keeps it for later when it is non-nestable and a
  // nested loop is active. True when it ran.
  bool DeferOrRunPendingTask(PendingTask task);
  void RunTask(PendingTask& task);
  void DropAllTasks();

  const Type type_;
  // Shared with the incoming queue (see incoming_task_queue.h).
  std::shared_ptr<MessagePump> pump_;
  scoped_refptr<IncomingTaskQueue> incoming_;
  scoped_refptr<MessageLoopProxy> proxy_;  // == incoming_

  // Loop thread only.
  TaskQueue work_queue_;
  DelayedTaskQueue delayed_work_queue_;
  TaskQueue deferred_non_nestable_work_queue_;
  TimeTicks recent_time_;
  RunState* run_state_ = nullptr;
  int run_depth_ = 0;
};

// An IO loop. Create IO loops as this class (Thread does for TYPE_IO);
// its operations are for the loop's own thread.
class KS_BASE_API MessageLoopForIO : public MessageLoop {
 public:
  MessageLoopForIO();

  // The calling thread's loop when it is an IO loop, or null.
  static MessageLoopForIO* current();

  // Associates `file` (opened with FILE_FLAG_OVERLAPPED) with the loop's
  // completion port; its completions are delivered to `handler` on this
  // thread as (context of the operation, bytes transferred, error code).
  // The handler must outlive every operation it started.
  bool RegisterIOHandler(HANDLE file, IOHandler* handler);

  // Waits up to `timeout_ms` (INFINITE: no limit) for the next completion
  // that belongs to `handler` and delivers it; completions for other
  // handlers are kept and delivered later in order. True when one of
  // `handler`'s completions was delivered. Runs no tasks meanwhile.
  bool WaitForIOCompletion(DWORD timeout_ms, IOHandler* handler);
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_MESSAGE_LOOP_H_
