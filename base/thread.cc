/*
 * Runs a MessageLoop on a new platform thread. StartWithOptions hands the options and a stack
 * event to ThreadMain, which builds the loop, publishes its proxy and pointer, runs Init and
 * signals. Stop posts a quit and joins.
 */
#include "base/thread.h"

#include <memory>

namespace ks {
namespace base {

Thread::Thread(const std::string& name) : name_(name) {}

Thread::~Thread() { Stop(); }

bool Thread::StartWithOptions(const Options& options) {
  if (started_) return true;
  WaitableEvent started;
  startup_options_ = options;
  // Points at this frame's event; ThreadMain signals it once and then leaves it alone, so clearing
  // the pointer afterwards is enough.
  startup_event_ = &started;
  if (!PlatformThread::Create(options.stack_size, this, &thread_, &thread_id_)) {
    startup_event_ = nullptr;
    return false;
  }
  // Once this returns, proxy_ and message_loop_ are set and Init has finished.
  started.Wait();
  startup_event_ = nullptr;
  started_ = true;
  stopping_ = false;
  return true;
}

void Thread::Stop() {
  if (!started_ || !thread_) return;
  if (!stopping_) {
    stopping_ = true;
    // Behind every task already queued, so they all run first.
    if (proxy_) proxy_->PostTask(Location("Thread::Stop", __FILE__, __LINE__), [] {
      MessageLoop::current()->Quit();
    });
  }
  // Returns only after ThreadMain has run CleanUp and destroyed the loop.
  PlatformThread::Join(thread_);
  thread_ = nullptr;
  started_ = false;
  stopping_ = false;
}

scoped_refptr<MessageLoopProxy> Thread::task_runner() const { return proxy_; }

void Thread::Run(MessageLoop* loop) { loop->Run(); }

void Thread::ThreadMain() {
  PlatformThread::SetName(name_);
  std::unique_ptr<MessageLoop> loop;
  if (startup_options_.message_loop_type == MessageLoop::TYPE_IO) {
    loop = std::make_unique<MessageLoopForIO>();
  } else {
    loop = std::make_unique<MessageLoop>(startup_options_.message_loop_type);
  }
  proxy_ = loop->message_loop_proxy();
  // The release store pairs with the acquire load in message_loop().
  message_loop_.store(loop.get(), std::memory_order_release);

  Init();
  startup_event_->Signal();  // the starter's frame owns the event: not touched after this

  Run(loop.get());
  CleanUp();

  message_loop_.store(nullptr, std::memory_order_release);
  loop.reset();
}

}  // namespace base
}  // namespace ks
