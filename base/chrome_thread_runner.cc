#include "base/chrome_thread_runner.h"

#include <map>
#include <memory>

#include "base/at_exit.h"
#include "base/chrome_thread_impl.h"
#include "base/lock.h"

namespace ks {
namespace base {

namespace {

// The process-wide runner state. Its lock guards the map and is held for
// the whole of a start (so two concurrent starts of one identifier make one
// thread) but never while a thread is joined.
class RunnerImpl {
 public:
  struct Entry {
    std::unique_ptr<ChromeThreadImpl> thread;
    int references = 0;
  };

  Lock lock;
  std::map<ChromeThread::ID, Entry> threads;

  ~RunnerImpl() { StopAll(); }

  void StopAll() {
    std::map<ChromeThread::ID, Entry> doomed;
    {
      AutoLock hold(lock);
      doomed.swap(threads);
    }
    // Destroying each ChromeThreadImpl stops and joins it, in map order.
    doomed.clear();
  }
};

Lock& RunnerLock() {
  static Lock* const lock = new Lock;
  return *lock;
}

RunnerImpl* g_runner = nullptr;  // guarded by RunnerLock()

void DestroyRunner() {
  RunnerImpl* runner;
  {
    AutoLock hold(RunnerLock());
    runner = g_runner;
    g_runner = nullptr;
  }
  delete runner;
}

RunnerImpl* GetRunner() {
  AutoLock hold(RunnerLock());
  if (!g_runner) {
    g_runner = new RunnerImpl;
    AtExitManager::RegisterTask(&DestroyRunner);
  }
  return g_runner;
}

bool OptionsFor(ChromeThread::ID id, Thread::Options* options) {
  switch (id) {
    case ChromeThread::MAIN:
    case ChromeThread::EVENT:
      *options = Thread::Options(MessageLoop::TYPE_DEFAULT, 0);
      return true;
    case ChromeThread::UI:
    case ChromeThread::PLUGIN:
      *options = Thread::Options(MessageLoop::TYPE_UI, 0);
      return true;
    case ChromeThread::IO:
      *options = Thread::Options(MessageLoop::TYPE_IO, 0);
      return true;
    default:
      return false;
  }
}

}  // namespace

int ChromeThreadRunner::StartThread(ChromeThread::ID id) {
  Thread::Options options;
  if (!OptionsFor(id, &options)) return -1;
  RunnerImpl* runner = GetRunner();
  AutoLock hold(runner->lock);
  auto it = runner->threads.find(id);
  if (it != runner->threads.end()) {
    ++it->second.references;
    return 1;
  }
  RunnerImpl::Entry entry;
  entry.thread = std::make_unique<ChromeThreadImpl>(id);
  // A thread that could not be created is still counted and mapped; posts
  // to it fail and StopThread releases it as usual.
  entry.thread->StartWithOptions(options);
  entry.references = 1;
  runner->threads.emplace(id, std::move(entry));
  return 0;
}

int ChromeThreadRunner::StopThread(ChromeThread::ID id) {
  RunnerImpl* runner = GetRunner();
  std::unique_ptr<ChromeThreadImpl> last;
  {
    AutoLock hold(runner->lock);
    auto it = runner->threads.find(id);
    if (it == runner->threads.end()) return -1;
    if (--it->second.references > 0) return 0;
    last = std::move(it->second.thread);
    runner->threads.erase(it);
  }
  // Joined without the lock: the stopping thread's last tasks may still
  // ask the runner for something.
  last.reset();
  return 0;
}

int ChromeThreadRunner::ShutDownAllThreads() {
  GetRunner()->StopAll();
  return 0;
}

}  // namespace base
}  // namespace ks
