// IncomingTaskQueue: where other threads put tasks for a message loop.
// Internal to the message loop; it is also the loop's MessageLoopProxy.
//
// Threads: any thread posts (under lock_); the loop thread takes the whole
// queue at once (ReloadWorkQueue) and, when the loop is destroyed, detaches
// it (WillDestroyCurrentMessageLoop), after which posts fail.
//
// The poster wakes the loop after releasing lock_: woken while the poster
// still held it, the loop thread would block on the lock at once and need a
// second wake-up. The queue shares ownership of the pump, so a wake-up that
// races the loop's destruction reaches a pump that still exists (and that
// nobody waits on any more).
#ifndef KS_BASE_INCOMING_TASK_QUEUE_H_
#define KS_BASE_INCOMING_TASK_QUEUE_H_

#include <windows.h>

#include <memory>

#include "base/lock.h"
#include "base/message_loop_proxy.h"
#include "base/pending_task.h"

namespace ks {
namespace base {

class MessagePump;

class IncomingTaskQueue final : public MessageLoopProxy {
 public:
  // `pump` belongs to the loop being built on the calling thread.
  explicit IncomingTaskQueue(std::shared_ptr<MessagePump> pump);

  bool PostTask(const Location& from, Closure task) override;
  bool PostDelayedTask(const Location& from, Closure task, TimeDelta delay) override;
  bool PostNonNestableTask(const Location& from, Closure task) override;
  bool PostNonNestableDelayedTask(const Location& from, Closure task, TimeDelta delay) override;
  bool RunsTasksOnCurrentThread() const override;

  // Loop thread: moves every queued task to the back of *work_queue.
  void ReloadWorkQueue(TaskQueue* work_queue);
  // Loop thread: from now on posts fail.
  void WillDestroyCurrentMessageLoop();

 private:
  ~IncomingTaskQueue() override = default;
  bool AddToIncomingQueue(const Location& from, Closure task, TimeDelta delay, bool nestable);

  const std::shared_ptr<MessagePump> pump_;
  Lock lock_;
  bool accepting_ = true;  // guarded by lock_; false once the loop is going away
  TaskQueue incoming_;     // guarded by lock_
  unsigned next_sequence_num_ = 0;  // guarded by lock_
  const DWORD thread_id_;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_INCOMING_TASK_QUEUE_H_
