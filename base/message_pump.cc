/*
 * Drives every loop type: each pass gives immediate tasks, native events and delayed tasks a turn,
 * tries idle work only when none of them did anything, and otherwise blocks until woken or the
 * next delayed task is due.
 */
#include "base/message_pump.h"

#include <windows.h>

#include "base/waitable_event.h"

namespace ks {
namespace base {

void MessagePump::Run(Delegate* delegate) {
  TimeTicks next_delayed;
  for (;;) {
    bool did_work = delegate->DoWork();
    if (delegate->ShouldQuit()) break;
    did_work |= DoNativeWork(did_work);
    if (delegate->ShouldQuit()) break;
    did_work |= delegate->DoDelayedWork(&next_delayed);
    if (delegate->ShouldQuit()) break;
    if (did_work) continue;
    did_work = delegate->DoIdleWork();
    if (delegate->ShouldQuit()) break;
    if (did_work) continue;
    WaitForWork(next_delayed);
  }
}

unsigned long MessagePump::WaitTimeMs(TimeTicks next_delayed) {
  if (next_delayed.is_null()) return INFINITE;
  const TimeDelta left = next_delayed - TimeTicks::Now();
  // A deadline already reached yields 0, so the wait polls instead of blocking.
  return left.InMicroseconds() <= 0 ? 0 : WaitMilliseconds(left);
}

}  // namespace base
}  // namespace ks
