#include "base/message_loop.h"

#include <cstdlib>

#include "base/incoming_task_queue.h"
#include "base/message_pump_default.h"
#include "base/message_pump_io.h"
#include "base/message_pump_ui.h"

namespace ks {
namespace base {

namespace {

thread_local MessageLoop* t_current_loop = nullptr;

// Immediate tasks run per DoWork before the pump looks at its native
// events again.
constexpr int kMaxTasksPerPass = 16;

std::shared_ptr<MessagePump> CreatePump(MessageLoop::Type type, MessageLoop* loop) {
  switch (type) {
    case MessageLoop::TYPE_UI:
      return std::make_shared<MessagePumpForUI>(
          [](void* context) { static_cast<MessageLoop*>(context)->Quit(); }, loop);
    case MessageLoop::TYPE_IO:
      return std::make_shared<MessagePumpForIO>();
    case MessageLoop::TYPE_DEFAULT:
      break;
  }
  return std::make_shared<MessagePumpDefault>();
}

}  // namespace

MessageLoop::MessageLoop(Type type)
    : type_(type),
      pump_(CreatePump(type, this)),
      incoming_(new IncomingTaskQueue(pump_)),
      proxy_(incoming_) {
  // One loop per thread: a second one would silently steal current().
  if (t_current_loop) std::abort();
  t_current_loop = this;
}

MessageLoop::~MessageLoop() {
  incoming_->WillDestroyCurrentMessageLoop();
  // The dropped tasks' destructors still see this loop as current; their
  // posts to it are refused.
  DropAllTasks();
  t_current_loop = nullptr;
}

void MessageLoop::DropAllTasks() {
  incoming_->ReloadWorkQueue(&work_queue_);
  TaskQueue().swap(work_queue_);
  TaskQueue().swap(deferred_non_nestable_work_queue_);
  DelayedTaskQueue().swap(delayed_work_queue_);
}

MessageLoop* MessageLoop::current() { return t_current_loop; }

void MessageLoop::PostTask(const Location& from, Closure task) { proxy_->PostTask(from, std::move(task)); }

void MessageLoop::PostDelayedTask(const Location& from, Closure task, TimeDelta delay) {
  proxy_->PostDelayedTask(from, std::move(task), delay);
}

void MessageLoop::PostNonNestableTask(const Location& from, Closure task) {
  proxy_->PostNonNestableTask(from, std::move(task));
}

void MessageLoop::PostNonNestableDelayedTask(const Location& from, Closure task, TimeDelta delay) {
  proxy_->PostNonNestableDelayedTask(from, std::move(task), delay);
}

void MessageLoop::Run() {
  RunState state;
  RunInternal(&state);
}

void MessageLoop::RunUntilIdle() {
  RunState state;
  state.quit_when_idle = true;
  RunInternal(&state);
}

void MessageLoop::RunInternal(RunState* state) {
  RunState* outer = run_state_;
  run_state_ = state;
  ++run_depth_;
  pump_->Run(this);
  --run_depth_;
  run_state_ = outer;
}

void MessageLoop::Quit() {
  if (run_state_) run_state_->quit_requested = true;
}

Closure MessageLoop::QuitClosure() {
  return [this] { Quit(); };
}

bool MessageLoop::ShouldQuit() const { return run_state_->quit_requested; }

bool MessageLoop::DoWork() {
  bool ran = false;
  for (int i = 0; i < kMaxTasksPerPass && !run_state_->quit_requested; ++i) {
    if (work_queue_.empty()) {
      incoming_->ReloadWorkQueue(&work_queue_);
      if (work_queue_.empty()) break;
    }
    PendingTask task = std::move(work_queue_.front());
    work_queue_.pop_front();
    if (!task.delayed_run_time.is_null()) {
      // Goes to the delayed queue; DoDelayedWork runs it when due.
      delayed_work_queue_.push(std::move(task));
      ran = true;  // the delayed queue changed: recompute the wait
      continue;
    }
    ran |= DeferOrRunPendingTask(std::move(task));
  }
  return ran;
}

bool MessageLoop::DoDelayedWork(TimeTicks* next) {
  if (delayed_work_queue_.empty()) {
    *next = TimeTicks();
    return false;
  }
  // Reading the clock is not free: only when the cached time says the
  // first task is not yet due is it read again.
  const TimeTicks due = delayed_work_queue_.top().delayed_run_time;
  if (due > recent_time_) {
    recent_time_ = TimeTicks::Now();
    if (due > recent_time_) {
      *next = due;
      return false;
    }
  }
  // priority_queue gives only const access to its top; the element is
  // popped right after, so moving from it is safe.
  PendingTask task = std::move(const_cast<PendingTask&>(delayed_work_queue_.top()));
  delayed_work_queue_.pop();
  *next = delayed_work_queue_.empty() ? TimeTicks() : delayed_work_queue_.top().delayed_run_time;
  return DeferOrRunPendingTask(std::move(task));
}

bool MessageLoop::DoIdleWork() {
  if (run_depth_ == 1 && !deferred_non_nestable_work_queue_.empty()) {
    PendingTask task = std::move(deferred_non_nestable_work_queue_.front());
    deferred_non_nestable_work_queue_.pop_front();
    RunTask(task);
    return true;
  }
  if (run_state_->quit_when_idle) run_state_->quit_requested = true;
  return false;
}

bool MessageLoop::DeferOrRunPendingTask(PendingTask task) {
  if (task.nestable || run_depth_ == 1) {
    RunTask(task);
    return true;
  }
  deferred_non_nestable_work_queue_.push_back(std::move(task));
  return false;
}

void MessageLoop::RunTask(PendingTask& task) {
  task.task.Run();
  // The task's captures are released here, on the loop thread, before the
  // next task runs.
  task.task.Reset();
}

MessageLoopForIO::MessageLoopForIO() : MessageLoop(TYPE_IO) {}

MessageLoopForIO* MessageLoopForIO::current() {
  MessageLoop* loop = MessageLoop::current();
  return loop && loop->type() == TYPE_IO ? static_cast<MessageLoopForIO*>(loop) : nullptr;
}

bool MessageLoopForIO::RegisterIOHandler(HANDLE file, IOHandler* handler) {
  return static_cast<MessagePumpForIO*>(pump())->RegisterIOHandler(file, handler);
}

bool MessageLoopForIO::WaitForIOCompletion(DWORD timeout_ms, IOHandler* handler) {
  return static_cast<MessagePumpForIO*>(pump())->WaitForIOCompletion(timeout_ms, handler);
}

}  // namespace base
}  // namespace ks
