#include "base/incoming_task_queue.h"

#include "base/message_pump.h"

namespace ks {
namespace base {

IncomingTaskQueue::IncomingTaskQueue(std::shared_ptr<MessagePump> pump)
    : pump_(std::move(pump)), thread_id_(GetCurrentThreadId()) {}

bool IncomingTaskQueue::PostTask(const Location& from, Closure task) {
  return AddToIncomingQueue(from, std::move(task), TimeDelta(), true);
}

bool IncomingTaskQueue::PostDelayedTask(const Location& from, Closure task, TimeDelta delay) {
  return AddToIncomingQueue(from, std::move(task), delay, true);
}

bool IncomingTaskQueue::PostNonNestableTask(const Location& from, Closure task) {
  return AddToIncomingQueue(from, std::move(task), TimeDelta(), false);
}

bool IncomingTaskQueue::PostNonNestableDelayedTask(const Location& from, Closure task, TimeDelta delay) {
  return AddToIncomingQueue(from, std::move(task), delay, false);
}

bool IncomingTaskQueue::RunsTasksOnCurrentThread() const { return GetCurrentThreadId() == thread_id_; }

bool IncomingTaskQueue::AddToIncomingQueue(const Location& from, Closure task, TimeDelta delay,
                                           bool nestable) {
  // Built before the lock is taken, so a refused task is destroyed after
  // the lock is released (its destructor may post again).
  PendingTask pending(from, std::move(task),
                      delay > TimeDelta() ? TimeTicks::Now() + delay : TimeTicks(), nestable);
  bool was_empty;
  {
    AutoLock lock(lock_);
    if (!accepting_) return false;
    pending.sequence_num = next_sequence_num_++;
    was_empty = incoming_.empty();
    incoming_.push_back(std::move(pending));
  }
  // Only the first task after a reload needs to wake the loop; it takes
  // everything queued behind it in the same reload.
  if (was_empty) pump_->ScheduleWork();
  return true;
}

void IncomingTaskQueue::ReloadWorkQueue(TaskQueue* work_queue) {
  AutoLock lock(lock_);
  if (work_queue->empty()) {
    work_queue->swap(incoming_);
  } else {
    for (PendingTask& t : incoming_) work_queue->push_back(std::move(t));
    incoming_.clear();
  }
}

void IncomingTaskQueue::WillDestroyCurrentMessageLoop() {
  AutoLock lock(lock_);
  accepting_ = false;
}

}  // namespace base
}  // namespace ks
