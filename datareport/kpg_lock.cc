/*
 * Each KPGLock wraps one critical section for its whole lifetime, and KPGLockIt enters it on
 * construction and leaves it on destruction; a null lock skips both.
 */
#include "datareport/kpg_lock.h"

KPGLock::KPGLock() { InitializeCriticalSection(&section_); }

KPGLock::~KPGLock() { DeleteCriticalSection(&section_); }

void KPGLock::lock() { EnterCriticalSection(&section_); }

void KPGLock::unlock() { LeaveCriticalSection(&section_); }

int KPGLock::tryLock() { return TryEnterCriticalSection(&section_) ? 1 : 0; }

KPGLockIt::KPGLockIt(KPGLock* lock) : lock_(lock) {
  if (lock_) lock_->lock();
}

KPGLockIt::~KPGLockIt() {
  if (lock_) lock_->unlock();
}
