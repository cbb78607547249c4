#include "base/message_pump_ui.h"

namespace ks {
namespace base {

namespace {
// Window messages handled per DoNativeWork, so a flood of them cannot
// starve the task queue.
constexpr int kMaxMessagesPerPass = 16;
}  // namespace

void MessagePumpForUI::ScheduleWork() { event_.Signal(); }

bool MessagePumpForUI::DoNativeWork(bool busy) {
  MSG msg;
  int handled = 0;
  while (handled < kMaxMessagesPerPass && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++handled;
    if (msg.message == WM_QUIT) {
      on_quit_message_(context_);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return handled > 0;
}

void MessagePumpForUI::WaitForWork(TimeTicks next_delayed) {
  HANDLE event = event_.handle();
  // MWMO_INPUTAVAILABLE: also return for messages that were already in the
  // queue (seen but not removed) before the wait began.
  MsgWaitForMultipleObjectsEx(1, &event, WaitTimeMs(next_delayed), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace base
}  // namespace ks
