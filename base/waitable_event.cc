/*
 * Wraps one Win32 event handle per object. Every bounded wait converts its TimeDelta through
 * WaitMilliseconds, and WaitMany waits on several handles at once and reports the first one that
 * fires.
 */
#include "base/waitable_event.h"

#include <cstdlib>

namespace ks {
namespace base {

DWORD WaitMilliseconds(TimeDelta timeout) {
  // Any negative interval means no limit.
  if (timeout.InMicroseconds() < 0) return INFINITE;
  const int64_t ms = timeout.InMillisecondsRoundedUp();
  // Rounded up, so 1500 µs waits 2 ms. A value reaching INFINITE is capped one below it, so a huge
  // timeout still ends.
  return ms >= static_cast<int64_t>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

WaitableEvent::WaitableEvent(ResetPolicy reset, InitialState initial)
    : handle_(CreateEventW(nullptr, reset == ResetPolicy::kManual,
                           initial == InitialState::kSignaled, nullptr)) {
  // Without its event the object cannot keep any promise; an out-of-handles
  // process is beyond repair.
  if (!handle_) std::abort();
}

WaitableEvent::~WaitableEvent() { CloseHandle(handle_); }

void WaitableEvent::Signal() { SetEvent(handle_); }

void WaitableEvent::Reset() { ResetEvent(handle_); }

// A zero-length wait polls; on an automatic event a true result also consumes the signal.
bool WaitableEvent::IsSignaled() { return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }

void WaitableEvent::Wait() { WaitForSingleObject(handle_, INFINITE); }

bool WaitableEvent::TimedWait(TimeDelta timeout) {
  return WaitForSingleObject(handle_, WaitMilliseconds(timeout)) == WAIT_OBJECT_0;
}

int WaitableEvent::WaitMany(WaitableEvent** events, size_t count, TimeDelta timeout) {
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  // Checked before the copy, so handles never overflows its slots.
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) return -1;
  for (size_t i = 0; i < count; ++i) handles[i] = events[i]->handle();
  const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE,
                                         WaitMilliseconds(timeout));
  // Maps WAIT_OBJECT_0 + i to i; a timeout or a failure gives -1.
  if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + count) return static_cast<int>(r - WAIT_OBJECT_0);
  return -1;
}

}  // namespace base
}  // namespace ks
