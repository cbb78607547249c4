/*
 * Runs a subclass's Run() on a thread from _beginthreadex, coordinated through two events.
 * started_ auto-resets: Run() signals it and Start() waits on it. stop_ is manual-reset: Stop()
 * sets it and Run() watches it through stop_event(). running_ is what lets Start and Stop pair up;
 * both are meant to be called from the owning thread.
 */
#include "thread_base.h"

#include <process.h>

namespace conduit {

const DWORD kStopWaitMs = 60000;

CThreadBase::CThreadBase() {
  started_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CThreadBase::~CThreadBase() {
  Stop();
  CloseHandle(started_);
  CloseHandle(stop_);
}

unsigned __stdcall CThreadBase::ThreadMain(void* self) {
  static_cast<CThreadBase*>(self)->Run();
  return 0;
}

bool CThreadBase::Start() {
  if (running_ || !started_ || !stop_) return false;
  ResetEvent(stop_);
  uintptr_t h = _beginthreadex(nullptr, 0, &CThreadBase::ThreadMain, this, 0, nullptr);
  if (!h) return false;
  thread_ = reinterpret_cast<HANDLE>(h);
  running_ = true;
  HANDLE waits[2] = {started_, thread_};
  WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  return true;
}

bool CThreadBase::Stop() {
  if (!running_) return true;
  SetEvent(stop_);
  // On a time-out, thread_ and running_ are left as they are, so a later Stop() or the destructor
  // waits again.
  if (WaitForSingleObject(thread_, kStopWaitMs) != WAIT_OBJECT_0) {
    OutputDebugStringA("conduit: a monitor thread did not stop within 60 s\n");
    return false;
  }
  CloseHandle(thread_);
  thread_ = nullptr;
  ResetEvent(stop_);
  running_ = false;
  return true;
}

}  // namespace conduit
