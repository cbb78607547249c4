// CThreadBase: a thread of conduit's own (the listeners' monitor threads).
//
// Start() returns once Run() has called SignalStarted() (or the thread has
// already ended). Stop() sets the stop event and waits up to 60 s for Run()
// to return. A thread that does not end in that time is left running and
// Stop() returns false: ending a thread forcibly could leave a lock held;
// the owner then keeps the object alive instead of freeing it under the
// running thread.
#ifndef CONDUIT_SRC_THREAD_BASE_H_
#define CONDUIT_SRC_THREAD_BASE_H_

#include <windows.h>

namespace conduit {

class CThreadBase {
 public:
  CThreadBase();
  virtual ~CThreadBase();  // Stop()s a running thread
  CThreadBase(const CThreadBase&) = delete;
  CThreadBase& operator=(const CThreadBase&) = delete;

  bool Start();
  bool Stop();
  bool running() const { return running_; }

 protected:
  // Runs on the thread; must return soon after stop_event() is set.
  virtual void Run() = 0;
  void SignalStarted() { SetEvent(started_); }
  HANDLE stop_event() const { return stop_; }

 private:
  static unsigned __stdcall ThreadMain(void* self);

  HANDLE thread_ = nullptr;
  bool running_ = false;
  HANDLE started_;
  HANDLE stop_;
};

}  // namespace conduit

#endif  // CONDUIT_SRC_THREAD_BASE_H_
