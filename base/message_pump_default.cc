#include "base/message_pump_default.h"

namespace ks {
namespace base {

void MessagePumpDefault::ScheduleWork() {
  {
    AutoLock hold(lock_);
    have_work_ = true;
  }
  // Signalled without the lock, so the woken loop does not block on it.
  wake_.Signal();
}

void MessagePumpDefault::WaitForWork(TimeTicks next_delayed) {
  AutoLock hold(lock_);
  // A wake-up that came while the loop was busy is not lost: the flag
  // stays set until this wait consumes it. Spurious returns only make the
  // loop look at its queues once more.
  if (!have_work_) wake_.TimedWait(WaitTimeMs(next_delayed));
  have_work_ = false;
}

}  // namespace base
}  // namespace ks
