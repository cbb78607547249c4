// Lock: a mutual-exclusion lock (a critical section); AutoLock holds one
// for a scope and AutoUnlock drops a held one for a scope. Not recursive by
// contract: never take a Lock twice on one thread.
#ifndef KS_BASE_LOCK_H_
#define KS_BASE_LOCK_H_

#include <windows.h>

namespace ks {
namespace base {

class Lock {
 public:
  Lock() { InitializeCriticalSectionAndSpinCount(&cs_, 2000); }
  ~Lock() { DeleteCriticalSection(&cs_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Acquire() { EnterCriticalSection(&cs_); }
  void Release() { LeaveCriticalSection(&cs_); }
  bool Try() { return TryEnterCriticalSection(&cs_) != FALSE; }

  CRITICAL_SECTION* native() { return &cs_; }

 private:
  CRITICAL_SECTION cs_;
};

class AutoLock {
 public:
  explicit AutoLock(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~AutoLock() { lock_.Release(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  Lock& lock_;
};

class AutoUnlock {
 public:
  explicit AutoUnlock(Lock& lock) : lock_(lock) { lock_.Release(); }
  ~AutoUnlock() { lock_.Acquire(); }
  AutoUnlock(const AutoUnlock&) = delete;
  AutoUnlock& operator=(const AutoUnlock&) = delete;

 private:
  Lock& lock_;
};

// A condition variable used with a Lock the caller holds.
class ConditionVariable {
 public:
  explicit ConditionVariable(Lock* user_lock) : lock_(user_lock) { InitializeConditionVariable(&cv_); }
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // Releases the lock while waiting and holds it again on return. Spurious
  // wake-ups happen: re-check the condition in a loop.
  void Wait() { SleepConditionVariableCS(&cv_, lock_->native(), INFINITE); }
  // As Wait, for at most `ms` milliseconds.
  void TimedWait(DWORD ms) { SleepConditionVariableCS(&cv_, lock_->native(), ms); }
  void Signal() { WakeConditionVariable(&cv_); }
  void Broadcast() { WakeAllConditionVariable(&cv_); }

 private:
  Lock* lock_;
  CONDITION_VARIABLE cv_;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_LOCK_H_
