// WaitableEvent: a Windows event object that one thread signals and others
// wait for, with or without a time limit.
//
// Ownership: the object owns its handle. When a waiter may give up before
// the signaller is done (a bounded wait for a posted task), hold the event
// through a std::shared_ptr on both sides so the late Signal() stays valid.
#ifndef KS_BASE_WAITABLE_EVENT_H_
#define KS_BASE_WAITABLE_EVENT_H_

#include <windows.h>

#include <cstdint>

#include "base/ks_export.h"
#include "base/time_ticks.h"

namespace ks {
namespace base {

class KS_BASE_API WaitableEvent {
 public:
  enum class ResetPolicy { kManual, kAutomatic };
  enum class InitialState { kNotSignaled, kSignaled };

  WaitableEvent(ResetPolicy reset = ResetPolicy::kManual,
                InitialState initial = InitialState::kNotSignaled);
  ~WaitableEvent();
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  void Signal();
  void Reset();
  // True when signalled now (resets an automatic event).
  bool IsSignaled();
  // Waits without limit.
  void Wait();
  // Waits at most `timeout` (a negative one means no limit); true when the
  // event was signalled.
  bool TimedWait(TimeDelta timeout);

  // Waits for the first of `count` events; returns its index, or -1 when
  // `timeout` (negative: no limit) passed first.
  static int WaitMany(WaitableEvent** events, size_t count, TimeDelta timeout);

  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

// Milliseconds for a Win32 wait: INFINITE for a negative interval, and
// never INFINITE by accident for a huge positive one.
DWORD WaitMilliseconds(TimeDelta timeout);

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_WAITABLE_EVENT_H_
