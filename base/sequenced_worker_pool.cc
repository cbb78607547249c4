/*
 * Runs posted tasks on worker threads that the pool starts on demand, with one lock guarding the
 * queue, the set of running sequences and the worker list. PostTaskInternal queues a task, starts
 * a Worker when none is idle and the limit allows, and signals has_work_. Each Worker's thread
 * runs WorkerLoop, which takes the first runnable task, runs it with the lock released, and
 * otherwise waits. Shutdown refuses new tasks, wakes the workers and deletes them, which joins
 * them.
 */
#include "base/sequenced_worker_pool.h"

#include <cstdio>

#include "base/message_loop_proxy.h"
#include "base/platform_thread.h"

namespace ks {
namespace base {

namespace {
// Set by each worker thread before it enters WorkerLoop; RunsTasksOnCurrentThread compares it with
// this, so any other thread answers false.
thread_local const SequencedWorkerPool* t_current_pool = nullptr;
}  // namespace

class SequencedWorkerPool::Worker : public PlatformThread::Delegate {
 public:
  Worker(SequencedWorkerPool* pool, std::string name) : pool_(pool), name_(std::move(name)) {}
  ~Worker() override {
    if (handle_) PlatformThread::Join(handle_);
  }

  bool Start() { return PlatformThread::Create(0, this, &handle_, nullptr); }

 private:
  void ThreadMain() override {
    PlatformThread::SetName(name_);
    t_current_pool = pool_;
    pool_->WorkerLoop();
  }

  SequencedWorkerPool* pool_;
  const std::string name_;
  HANDLE handle_ = nullptr;
};

// A max_threads of 0 becomes 1; with 0, PostTaskInternal would never start a worker.
SequencedWorkerPool::SequencedWorkerPool(size_t max_threads, const std::string& thread_name_prefix)
    : max_threads_(max_threads ? max_threads : 1), thread_name_prefix_(thread_name_prefix) {}

SequencedWorkerPool::~SequencedWorkerPool() { Shutdown(); }

bool SequencedWorkerPool::PostWorkerTask(const Location& from, Closure task) {
  return PostTaskInternal(Task{std::string(), from, std::move(task)});
}

bool SequencedWorkerPool::PostWorkerTaskAndReply(const Location& from, Closure task, Closure reply) {
  scoped_refptr<MessageLoopProxy> origin = MessageLoopProxy::current();
  if (!origin) return false;
  return PostWorkerTask(from, MakeTaskAndReply(from, std::move(task), std::move(reply), std::move(origin)));
}

bool SequencedWorkerPool::PostNamedSequencedWorkerTask(const std::string& sequence_name, const Location& from,
                                                       Closure task) {
  return PostTaskInternal(Task{sequence_name, from, std::move(task)});
}

bool SequencedWorkerPool::RunsTasksOnCurrentThread() const { return t_current_pool == this; }

bool SequencedWorkerPool::PostTaskInternal(Task task) {
  AutoLock lock(lock_);
  if (shutdown_) {
    AutoUnlock unlock(lock_);
    task.task.Reset();  // destroyed without the lock: its destructor may post
    return false;
  }
  pending_.push_back(std::move(task));
  // Starts a worker only when none is waiting on has_work_ and the limit allows; otherwise the
  // signal below wakes an idle worker, or the task waits for a busy one.
  if (idle_workers_ == 0 && workers_.size() < max_threads_) {
    char name[64];
    std::snprintf(name, sizeof(name), "%sWorker%u", thread_name_prefix_.c_str(),
                  static_cast<unsigned>(workers_.size() + 1));
    Worker* worker = new Worker(this, name);
    // The new worker blocks on lock_ until this post returns, then finds
    // the task. If it cannot start, the running workers take the task.
    if (worker->Start()) {
      workers_.push_back(worker);
    } else {
      delete worker;
    }
  }
  has_work_.Signal();
  return true;
}

void SequencedWorkerPool::WorkerLoop() {
  AutoLock lock(lock_);
  for (;;) {
    auto it = pending_.begin();
    while (it != pending_.end() && !it->sequence.empty() && running_sequences_.count(it->sequence)) ++it;
    if (it != pending_.end()) {
      Task task = std::move(*it);
      pending_.erase(it);
      if (!task.sequence.empty()) running_sequences_.insert(task.sequence);
      {
        AutoUnlock unlock(lock_);
        task.task.Run();
        task.task.Reset();
      }
      if (!task.sequence.empty()) {
        running_sequences_.erase(task.sequence);
        // Idle workers may have passed over tasks of this sequence.
        if (!pending_.empty()) has_work_.Broadcast();
      }
      continue;
    }
    // Leaves only once the queue is empty, so tasks queued before Shutdown still run.
    if (shutdown_ && pending_.empty()) return;
    ++idle_workers_;
    has_work_.Wait();
    --idle_workers_;
  }
}

void SequencedWorkerPool::Shutdown() {
  std::vector<Worker*> workers;
  {
    AutoLock lock(lock_);
    // After a first Shutdown, workers_ stays empty because posts are refused, so the destructor's
    // call returns here.
    if (shutdown_ && workers_.empty()) return;
    shutdown_ = true;
    workers.swap(workers_);
    has_work_.Broadcast();
  }
  // Deleted outside the lock: each destructor joins a thread that needs lock_ to drain the queue
  // and leave WorkerLoop.
  for (Worker* w : workers) delete w;  // joins
}

}  // namespace base
}  // namespace ks
