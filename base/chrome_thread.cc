// The named-thread registry and the static posting operations.
//
// Registry (one per process, created on first use, never destroyed): one
// lock and, per identifier, the live ChromeThreadImpl, the loop and loop
// proxy it published from its own thread, and the delegate. The pointers are
// atomics: the lock orders writers against locked readers, and the
// lock-free readers below only compare loop pointers or use the proxy under
// a per-slot reader count.
//
// Lock-free posting. A named thread posting to a thread with an equal or
// larger identifier takes no lock. The identifier order alone does not
// keep such a target alive (the messaging layer stops EVENT before MAIN
// before IO), so a lock-free reader announces itself in the slot's reader
// count while it uses the proxy, and whoever replaces or clears the proxy
// waits for that count to drop before releasing it.
#include "base/chrome_thread.h"

#include <windows.h>

#include <atomic>

#include "base/lock.h"
#include "base/message_loop.h"
#include "base/sequenced_worker_pool.h"
#include "base/thread_message_loop_proxy.h"

namespace ks {
namespace base {

namespace {

const char* const kThreadNames[ChromeThread::ID_COUNT] = {
    "KSChromeMainThread",  "KSChromeUIThread",     "KSChromeIOThread",
    "KSChromeEventThread", "KSChromePluginThread", "KSChromeFileThread",
};

constexpr size_t kBlockingPoolThreads = 3;
constexpr char kBlockingPoolPrefix[] = "CoreBlockingWorker";

struct Slot {
  std::atomic<ChromeThreadImpl*> thread{nullptr};
  std::atomic<MessageLoop*> loop{nullptr};
  std::atomic<MessageLoopProxy*> runner{nullptr};  // holds one reference
  std::atomic<int> lock_free_readers{0};
  std::atomic<ChromeThreadDelegate*> delegate{nullptr};
};

struct Registry {
  Lock lock;
  Slot slots[ChromeThread::ID_COUNT];
};

std::atomic<Registry*> g_registry{nullptr};

Registry* GetRegistry() {
  static Registry* const registry = [] {
    Registry* r = new Registry;
    g_registry.store(r, std::memory_order_release);
    return r;
  }();
  return registry;
}

Registry* RegistryIfExists() { return g_registry.load(std::memory_order_acquire); }

bool IsValidId(ChromeThread::ID id) { return id >= 0 && id < ChromeThread::ID_COUNT; }

// Installs `runner` (may be null) as the slot's proxy, with a reference of
// its own, and returns the proxy it replaced together with that one's
// reference. Call under the registry lock: a locked reader then either has
// taken its own reference to the old proxy already or sees the new one.
MessageLoopProxy* ExchangeRunner(Slot* slot, MessageLoopProxy* runner) {
  if (runner) runner->AddRef();
  return slot->runner.exchange(runner);
}

// Drops the reference of a proxy taken out of its slot once no lock-free
// reader can still be using it. Call without the registry lock: a reader
// may need it while it finishes its post.
void ReleaseWhenUnused(Slot* slot, MessageLoopProxy* old) {
  if (!old) return;
  while (slot->lock_free_readers.load() != 0) SwitchToThread();
  old->Release();
}

// Milliseconds from the 64-bit interfaces, bounded so adding them to a
// clock reading cannot overflow.
TimeDelta DelayFromMs(int64_t ms) {
  constexpr int64_t kMaxMs = INT64_C(1) << 40;  // about 35 years
  if (ms < 0) ms = 0;
  return TimeDelta::FromMilliseconds(ms > kMaxMs ? kMaxMs : ms);
}

TimeDelta TimeoutFromMs(int64_t ms) {
  return ms < 0 ? TimeDelta::FromMicroseconds(-1) : DelayFromMs(ms);
}

bool PostToPool(const Location& from, Closure task, std::shared_ptr<WaitableEvent> event) {
  // The worker signals the waiter itself: a pool worker has no loop to
  // receive a reply on.
  return ChromeThread::GetBlockingPool()->PostWorkerTask(
      from, [task = std::move(task), event = std::move(event)]() mutable {
        task.Run();
        ChromeThread::SignalBlockingEvent(event);
      });
}

}  // namespace

bool ChromeThread::PostTaskHelper(ID id, const Location& from, Closure task, TimeDelta delay,
                                  bool nestable) {
  if (!IsValidId(id)) return false;
  Registry* registry = RegistryIfExists();
  if (!registry) return false;
  Slot& slot = registry->slots[id];

  auto post = [&](MessageLoopProxy* runner) {
    if (nestable) return runner->PostDelayedTask(from, std::move(task), delay);
    return runner->PostNonNestableDelayedTask(from, std::move(task), delay);
  };

  ID current;
  if (GetCurrentThreadIdentifier(&current) && current <= id) {
    slot.lock_free_readers.fetch_add(1);
    MessageLoopProxy* runner = slot.thread.load() ? slot.runner.load() : nullptr;
    const bool posted = runner && post(runner);
    slot.lock_free_readers.fetch_sub(1);
    return posted;
  }

  scoped_refptr<MessageLoopProxy> runner;
  {
    AutoLock lock(registry->lock);
    if (slot.thread.load()) runner = slot.runner.load();
  }
  return runner && post(runner.get());
}

bool ChromeThread::PostTask(ID id, const Location& from, Closure task) {
  return PostTaskHelper(id, from, std::move(task), TimeDelta(), true);
}

bool ChromeThread::PostDelayedTask(ID id, const Location& from, Closure task, int64_t delay_ms) {
  return PostTaskHelper(id, from, std::move(task), DelayFromMs(delay_ms), true);
}

bool ChromeThread::PostDelayedTask(ID id, const Location& from, Closure task, TimeDelta delay) {
  return PostTaskHelper(id, from, std::move(task), delay, true);
}

bool ChromeThread::PostNonNestableTask(ID id, const Location& from, Closure task) {
  return PostTaskHelper(id, from, std::move(task), TimeDelta(), false);
}

bool ChromeThread::PostNonNestableDelayedTask(ID id, const Location& from, Closure task, int64_t delay_ms) {
  return PostTaskHelper(id, from, std::move(task), DelayFromMs(delay_ms), false);
}

bool ChromeThread::PostNonNestableDelayedTask(ID id, const Location& from, Closure task, TimeDelta delay) {
  return PostTaskHelper(id, from, std::move(task), delay, false);
}

bool ChromeThread::PostTaskAndReply(ID id, const Location& from, Closure task, Closure reply) {
  scoped_refptr<MessageLoopProxy> origin = MessageLoopProxy::current();
  if (!origin) return false;
  return PostTask(id, from, MakeTaskAndReply(from, std::move(task), std::move(reply), std::move(origin)));
}

bool ChromeThread::PostWaitableTask(ID id, const Location& from, Closure task, int64_t timeout_ms) {
  // Shared with the task: it may finish after this caller stopped waiting.
  auto done = std::make_shared<WaitableEvent>();
  if (!PostTask(id, from, [task = std::move(task), done]() mutable {
        task.Run();
        done->Signal();
      })) {
    return false;
  }
  // The target thread cannot run the task while it waits here.
  if (CurrentlyOn(id)) return false;
  return done->TimedWait(TimeoutFromMs(timeout_ms));
}

bool ChromeThread::PostBlockingPoolTask(const Location& from, Closure task) {
  return GetBlockingPool()->PostWorkerTask(from, std::move(task));
}

bool ChromeThread::PostBlockingPoolTaskAndReply(const Location& from, Closure task, Closure reply) {
  return GetBlockingPool()->PostWorkerTaskAndReply(from, std::move(task), std::move(reply));
}

bool ChromeThread::PostBlockingPoolSequencedTask(const std::string& sequence_name, const Location& from,
                                                 Closure task) {
  return GetBlockingPool()->PostNamedSequencedWorkerTask(sequence_name, from, std::move(task));
}

bool ChromeThread::PostBlockingPoolTaskAndWait(const Location& from, Closure task, int64_t timeout_ms) {
  auto done = std::make_shared<WaitableEvent>();
  if (!PostToPool(from, std::move(task), done)) return false;
  return done->TimedWait(TimeoutFromMs(timeout_ms));
}

void ChromeThread::TransferBlockingTask(const Location& from, Closure task, std::shared_ptr<WaitableEvent> event) {
  PostToPool(from, std::move(task), std::move(event));
}

void ChromeThread::SignalBlockingEvent(const std::shared_ptr<WaitableEvent>& event) {
  if (event) event->Signal();
}

SequencedWorkerPool* ChromeThread::GetBlockingPool() {
  static SequencedWorkerPool* const pool = new SequencedWorkerPool(kBlockingPoolThreads, kBlockingPoolPrefix);
  return pool;
}

bool ChromeThread::CurrentlyOn(ID id) {
  if (!IsValidId(id)) return false;
  Registry* registry = RegistryIfExists();
  MessageLoop* loop = MessageLoop::current();
  return registry && loop && registry->slots[id].loop.load() == loop;
}

bool ChromeThread::IsMessageLoopValid(ID id) {
  if (!IsValidId(id)) return false;
  Registry* registry = RegistryIfExists();
  if (!registry) return false;
  AutoLock lock(registry->lock);
  return registry->slots[id].thread.load() && registry->slots[id].loop.load();
}

bool ChromeThread::GetCurrentThreadIdentifier(ID* id) {
  Registry* registry = RegistryIfExists();
  MessageLoop* loop = MessageLoop::current();
  if (!registry || !loop) return false;
  for (int i = 0; i < ID_COUNT; ++i) {
    if (registry->slots[i].loop.load() == loop) {
      *id = static_cast<ID>(i);
      return true;
    }
  }
  return false;
}

scoped_refptr<MessageLoopProxy> ChromeThread::GetMessageLoopProxyForThread(ID id) {
  if (!IsValidId(id)) return nullptr;
  return scoped_refptr<MessageLoopProxy>(new ThreadMessageLoopProxy(id));
}

void ChromeThread::SetDelegate(ID id, ChromeThreadDelegate* delegate) {
  if (!IsValidId(id)) return;
  GetRegistry()->slots[id].delegate.exchange(delegate);
}

const char* ChromeThread::GetThreadName(ID id) { return IsValidId(id) ? kThreadNames[id] : ""; }

void ChromeThread::RegisterThread(ID id, ChromeThreadImpl* thread) {
  if (!IsValidId(id)) return;
  Registry* registry = GetRegistry();
  AutoLock lock(registry->lock);
  registry->slots[id].thread.store(thread);
}

void ChromeThread::UnregisterThread(ID id, ChromeThreadImpl* thread) {
  if (!IsValidId(id)) return;
  Registry* registry = GetRegistry();
  Slot& slot = registry->slots[id];
  MessageLoopProxy* old;
  {
    AutoLock lock(registry->lock);
    // A newer thread of the same identifier may have taken the slot.
    if (slot.thread.load() != thread) return;
    slot.thread.store(nullptr);
    slot.loop.store(nullptr);
    old = ExchangeRunner(&slot, nullptr);
  }
  ReleaseWhenUnused(&slot, old);
}

void ChromeThread::PublishLoop(ID id, ChromeThreadImpl* thread, MessageLoop* loop,
                               scoped_refptr<MessageLoopProxy> runner) {
  if (!IsValidId(id)) return;
  Registry* registry = GetRegistry();
  Slot& slot = registry->slots[id];
  MessageLoopProxy* old;
  {
    AutoLock lock(registry->lock);
    if (slot.thread.load() != thread) return;
    slot.loop.store(loop);
    old = ExchangeRunner(&slot, runner.get());
  }
  ReleaseWhenUnused(&slot, old);
}

void ChromeThread::UnpublishLoop(ID id, MessageLoop* loop) {
  if (!IsValidId(id)) return;
  Registry* registry = GetRegistry();
  AutoLock lock(registry->lock);
  MessageLoop* expected = loop;
  registry->slots[id].loop.compare_exchange_strong(expected, nullptr);
}

ChromeThreadDelegate* ChromeThread::GetDelegate(ID id) {
  if (!IsValidId(id)) return nullptr;
  Registry* registry = RegistryIfExists();
  return registry ? registry->slots[id].delegate.load() : nullptr;
}

}  // namespace base
}  // namespace ks
