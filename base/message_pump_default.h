// The pump of a default loop: tasks and timers only.
//
// It sleeps on a condition variable rather than an event: under Wine a
// condition variable waits and wakes in the process (a futex), while an
// event costs a round trip to the wine server on each side, and a loop's
// wake-up is on the path of every message a listener receives.
#ifndef KS_BASE_MESSAGE_PUMP_DEFAULT_H_
#define KS_BASE_MESSAGE_PUMP_DEFAULT_H_

#include "base/lock.h"
#include "base/message_pump.h"

namespace ks {
namespace base {

class MessagePumpDefault : public MessagePump {
 public:
  void ScheduleWork() override;

 protected:
  bool DoNativeWork(bool busy) override { return false; }
  void WaitForWork(TimeTicks next_delayed) override;

 private:
  Lock lock_;
  ConditionVariable wake_{&lock_};
  bool have_work_ = false;  // guarded by lock_
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_MESSAGE_PUMP_DEFAULT_H_
