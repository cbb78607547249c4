// The pump of a UI loop: tasks and timers, plus the thread's window
// messages (message-only windows included), which it translates and
// dispatches. A WM_QUIT message makes the innermost Run return.
#ifndef KS_BASE_MESSAGE_PUMP_UI_H_
#define KS_BASE_MESSAGE_PUMP_UI_H_

#include "base/message_pump.h"
#include "base/waitable_event.h"

namespace ks {
namespace base {

class MessagePumpForUI : public MessagePump {
 public:
  // Called on the loop thread when a WM_QUIT message arrives.
  explicit MessagePumpForUI(void (*on_quit_message)(void* context), void* context)
      : on_quit_message_(on_quit_message), context_(context) {}

  void ScheduleWork() override;

 protected:
  bool DoNativeWork(bool busy) override;
  void WaitForWork(TimeTicks next_delayed) override;

 private:
  // Tasks are signalled through an event rather than a posted window
  // message, so a wake-up is never lost to a modal loop that eats messages.
  WaitableEvent event_{WaitableEvent::ResetPolicy::kAutomatic};
  void (*on_quit_message_)(void*);
  void* context_;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_MESSAGE_PUMP_UI_H_
