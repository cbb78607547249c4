#include "base/message_pump_default.h"

namespace ks {
namespace base {

void MessagePumpDefault::ScheduleWork() { event_.Signal(); }

void MessagePumpDefault::WaitForWork(TimeTicks next_delayed) {
  WaitForSingleObject(event_.handle(), WaitTimeMs(next_delayed));
}

}  // namespace base
}  // namespace ks
