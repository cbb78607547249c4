/*
 * Forwards each post, with the stored thread identifier, to the ChromeThread operation of the same
 * name and returns its result. Because no loop pointer is kept, ChromeThread decides at each post
 * whether it succeeds.
 */
#include "base/thread_message_loop_proxy.h"

namespace ks {
namespace base {

bool ThreadMessageLoopProxy::PostTask(const Location& from, Closure task) {
  return ChromeThread::PostTask(id_, from, std::move(task));
}

bool ThreadMessageLoopProxy::PostDelayedTask(const Location& from, Closure task, TimeDelta delay) {
  return ChromeThread::PostDelayedTask(id_, from, std::move(task), delay);
}

bool ThreadMessageLoopProxy::PostNonNestableTask(const Location& from, Closure task) {
  return ChromeThread::PostNonNestableTask(id_, from, std::move(task));
}

bool ThreadMessageLoopProxy::PostNonNestableDelayedTask(const Location& from, Closure task, TimeDelta delay) {
  return ChromeThread::PostNonNestableDelayedTask(id_, from, std::move(task), delay);
}

// Whatever ChromeThread::CurrentlyOn reports for this identifier.
bool ThreadMessageLoopProxy::RunsTasksOnCurrentThread() const { return ChromeThread::CurrentlyOn(id_); }

}  // namespace base
}  // namespace ks
