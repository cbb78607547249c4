// The pump of a default loop: tasks and timers only, woken by an event.
#ifndef KS_BASE_MESSAGE_PUMP_DEFAULT_H_
#define KS_BASE_MESSAGE_PUMP_DEFAULT_H_

#include "base/message_pump.h"
#include "base/waitable_event.h"

namespace ks {
namespace base {

class MessagePumpDefault : public MessagePump {
 public:
  void ScheduleWork() override;

 protected:
  bool DoNativeWork() override { return false; }
  void WaitForWork(TimeTicks next_delayed) override;

 private:
  WaitableEvent event_{WaitableEvent::ResetPolicy::kAutomatic};
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_MESSAGE_PUMP_DEFAULT_H_
