// The small lock and event classes the models rest on.
#ifndef CONDUIT_SRC_SYNC_OBJECTS_H_
#define CONDUIT_SRC_SYNC_OBJECTS_H_

#include <windows.h>

namespace conduit {

// Abstract lock: Lock waits up to timeout_ms (INFINITE: without limit).
class CSynchronousObject {
 public:
  virtual ~CSynchronousObject() {}
  virtual bool Lock(DWORD timeout_ms = INFINITE) = 0;
  virtual void Unlock() = 0;
};

// A critical section with spin count 4000. Lock ignores the time-out other
// than 0 (a critical section cannot time out): 0 means try once.
class CCriticalSectionObj : public CSynchronousObject {
 public:
  CCriticalSectionObj() { InitializeCriticalSectionAndSpinCount(&cs_, 4000); }
  ~CCriticalSectionObj() override { DeleteCriticalSection(&cs_); }
  CCriticalSectionObj(const CCriticalSectionObj&) = delete;
  CCriticalSectionObj& operator=(const CCriticalSectionObj&) = delete;

  bool Lock(DWORD timeout_ms = INFINITE) override {
    if (timeout_ms == 0) return TryEnterCriticalSection(&cs_) != FALSE;
    EnterCriticalSection(&cs_);
    return true;
  }
  void Unlock() override { LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION cs_;
};

// Holds a lock for one scope; releases it on every path.
class KPGLockIt {
 public:
  explicit KPGLockIt(CSynchronousObject& lock) : lock_(lock) { lock_.Lock(); }
  ~KPGLockIt() { lock_.Unlock(); }
  KPGLockIt(const KPGLockIt&) = delete;
  KPGLockIt& operator=(const KPGLockIt&) = delete;

 private:
  CSynchronousObject& lock_;
};

}  // namespace conduit

#endif  // CONDUIT_SRC_SYNC_OBJECTS_H_
