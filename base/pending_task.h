// PendingTask: a posted task with what the message loop needs to order it.
// Internal to the message loop.
#ifndef KS_BASE_PENDING_TASK_H_
#define KS_BASE_PENDING_TASK_H_

#include <deque>
#include <queue>
#include <vector>

#include "base/closure.h"
#include "base/location.h"
#include "base/time_ticks.h"

namespace ks {
namespace base {

struct PendingTask {
  PendingTask(const Location& from, Closure task, TimeTicks delayed_run_time, bool nestable)
      : task(std::move(task)), posted_from(from), delayed_run_time(delayed_run_time), nestable(nestable) {}
  PendingTask(PendingTask&&) noexcept = default;
  PendingTask& operator=(PendingTask&&) noexcept = default;

  // Ordering for the delayed queue (a max-heap): the task due first, and
  // among tasks due at once the one posted first, compares greatest.
  bool operator<(const PendingTask& other) const {
    if (delayed_run_time != other.delayed_run_time) return delayed_run_time > other.delayed_run_time;
    // Sequence numbers may wrap; compare by difference.
    return static_cast<int>(sequence_num - other.sequence_num) > 0;
  }

  Closure task;
  Location posted_from;
  TimeTicks delayed_run_time;  // null for an immediate task
  unsigned sequence_num = 0;   // posting order, given by the incoming queue
  bool nestable = true;
};

using TaskQueue = std::deque<PendingTask>;
using DelayedTaskQueue = std::priority_queue<PendingTask, std::vector<PendingTask>>;

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_PENDING_TASK_H_
