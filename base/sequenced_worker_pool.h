// SequencedWorkerPool: a small pool of worker threads for blocking work.
//
// Workers are created on demand, up to the maximum, when a task arrives and
// no worker is idle; each is named prefix + "Worker%d" (numbered from 1).
// Unsequenced tasks run in posting order of their start, possibly in
// parallel; tasks posted with the same sequence name run one at a time, in
// posting order. Workers have no message loop.
//
// Threads: Post* from any thread; Shutdown from any thread that is not a
// worker of this pool. Destroying the pool shuts it down.
#ifndef KS_BASE_SEQUENCED_WORKER_POOL_H_
#define KS_BASE_SEQUENCED_WORKER_POOL_H_

#include <windows.h>

#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "base/closure.h"
#include "base/ks_export.h"
#include "base/location.h"
#include "base/lock.h"

namespace ks {
namespace base {

class KS_BASE_API SequencedWorkerPool {
 public:
  SequencedWorkerPool(size_t max_threads, const std::string& thread_name_prefix);
  ~SequencedWorkerPool();
  SequencedWorkerPool(const SequencedWorkerPool&) = delete;
  SequencedWorkerPool& operator=(const SequencedWorkerPool&) = delete;

  // False once the pool is shut down (the task is dropped).
  bool PostWorkerTask(const Location& from, Closure task);
  // After `task` ran on a worker, `reply` is posted to the calling thread's
  // loop. False when the caller has no loop or the pool is shut down.
  bool PostWorkerTaskAndReply(const Location& from, Closure task, Closure reply);
  // Tasks with the same `sequence_name` run one at a time in posting order.
  bool PostNamedSequencedWorkerTask(const std::string& sequence_name, const Location& from, Closure task);

  // True on a worker thread of this pool.
  bool RunsTasksOnCurrentThread() const;

  // Refuses further tasks, lets the queued ones run, joins the workers.
  void Shutdown();

  size_t max_threads() const { return max_threads_; }

 private:
  class Worker;
  struct Task {
    std::string sequence;  // empty: not sequenced
    Location from;
    Closure task;
  };

  bool PostTaskInternal(Task task);
  // Worker threads: runs tasks until shutdown.
  void WorkerLoop();

  const size_t max_threads_;
  const std::string thread_name_prefix_;

  Lock lock_;
  ConditionVariable has_work_{&lock_};
  std::deque<Task> pending_;             // guarded by lock_
  std::set<std::string> running_sequences_;  // guarded by lock_
  std::vector<Worker*> workers_;         // guarded by lock_; owned
  size_t idle_workers_ = 0;              // guarded by lock_
  bool shutdown_ = false;                // guarded by lock_
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_SEQUENCED_WORKER_POOL_H_
