// Thread: an operating-system thread that runs a MessageLoop.
//
// Threads: Start/Stop and the accessors are for the owning thread (the one
// that created the object); Init, Run and CleanUp run on the new thread.
// message_loop() and task_runner() may be read from any thread once
// Start has returned.
//
// Lifetime: StartWithOptions blocks until the new thread has built its loop,
// published it and run Init. Stop posts one quit behind the queued tasks,
// joins the thread and clears the started flag; the thread runs CleanUp
// after its loop quits, then clears its loop pointer and destroys the loop
// (dropping tasks still queued). The destructor of a subclass must call
// Stop() itself, so the thread never runs virtual functions of a destroyed
// object.
#ifndef KS_BASE_THREAD_H_
#define KS_BASE_THREAD_H_

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "base/ks_export.h"
#include "base/message_loop.h"
#include "base/message_loop_proxy.h"
#include "base/platform_thread.h"
#include "base/waitable_event.h"

namespace ks {
namespace base {

class KS_BASE_API Thread : private PlatformThread::Delegate {
 public:
  struct Options {
    Options() = default;
    Options(MessageLoop::Type type, size_t size) : message_loop_type(type), stack_size(size) {}
    MessageLoop::Type message_loop_type = MessageLoop::TYPE_DEFAULT;
    size_t stack_size = 0;  // 0: the platform default
  };

  explicit Thread(const std::string& name);
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Start() { return StartWithOptions(Options()); }
  // False when the platform thread could not be created.
  bool StartWithOptions(const Options& options);
  // Quits the loop behind the queued tasks and joins the thread. Does
  // nothing when the thread was never started or is already stopped; a
  // second request while stopping does nothing.
  void Stop();

  // The thread's loop while it runs, else null. Prefer task_runner() for
  // posting from other threads.
  MessageLoop* message_loop() const { return message_loop_.load(std::memory_order_acquire); }
  // A proxy of the thread's loop, null before the first start. It stays
  // usable after the thread ends (posts then fail).
  scoped_refptr<MessageLoopProxy> task_runner() const;

  const std::string& thread_name() const { return name_; }
  DWORD thread_id() const { return thread_id_; }
  bool IsRunning() const { return started_ && !stopping_; }

 protected:
  // New thread, before the starting thread is released; the loop exists.
  virtual void Init() {}
  // New thread: runs the loop until it quits.
  virtual void Run(MessageLoop* loop);
  // New thread, after the loop has quit and before it is destroyed.
  virtual void CleanUp() {}

 private:
  void ThreadMain() override;

  const std::string name_;
  bool started_ = false;
  bool stopping_ = false;
  // Start-up hand-off; set only while StartWithOptions waits.
  Options startup_options_;
  WaitableEvent* startup_event_ = nullptr;

  HANDLE thread_ = nullptr;
  DWORD thread_id_ = 0;
  std::atomic<MessageLoop*> message_loop_{nullptr};
  // Written by the new thread before it releases the starter; read after.
  scoped_refptr<MessageLoopProxy> proxy_;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_THREAD_H_
