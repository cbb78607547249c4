// KPGLock and KPGLockIt: a critical section and its scoped guard.
//
// Exported by KPGDataReport.dll; the report client guards its own state with
// them, and a host program may use them too.
#ifndef DATAREPORT_KPG_LOCK_H_
#define DATAREPORT_KPG_LOCK_H_

#include <windows.h>

#include "datareport/kpg_export.h"

// One Windows critical section, initialised by the constructor and deleted
// by the destructor. Recursive like every critical section: the owning
// thread may enter it again.
class KPG_DATAREPORT_API KPGLock {
 public:
  KPGLock();
  ~KPGLock();
  KPGLock(const KPGLock&) = delete;
  KPGLock& operator=(const KPGLock&) = delete;

  void lock();
  void unlock();
  // Enters without blocking; nonzero when the section was entered.
  int tryLock();

 private:
  CRITICAL_SECTION section_;
};

// Enters the lock for the lifetime of the guard. A null lock is allowed and
// makes the guard do nothing.
class KPG_DATAREPORT_API KPGLockIt {
 public:
  explicit KPGLockIt(KPGLock* lock);
  ~KPGLockIt();
  KPGLockIt(const KPGLockIt&) = delete;
  KPGLockIt& operator=(const KPGLockIt&) = delete;

 private:
  KPGLock* lock_;
};

#endif  // DATAREPORT_KPG_LOCK_H_
