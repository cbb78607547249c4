// MessageLoopProxy: a reference-counted handle for posting tasks to one
// thread's message loop from any thread.
//
// Unlike a MessageLoop pointer, a proxy may be kept after the loop is gone:
// posts then return false and the task is dropped (destroyed, not run).
// A caller that needs to know which thread it is on asks
// RunsTasksOnCurrentThread().
#ifndef KS_BASE_MESSAGE_LOOP_PROXY_H_
#define KS_BASE_MESSAGE_LOOP_PROXY_H_

#include "base/closure.h"
#include "base/ks_export.h"
#include "base/location.h"
#include "base/ref_counted.h"
#include "base/time_ticks.h"

namespace ks {
namespace base {

class KS_BASE_API MessageLoopProxy : public RefCountedThreadSafe<MessageLoopProxy> {
 public:
  // Each returns true when the loop took the task. Tasks run in posting
  // order; a delayed task runs once its delay has passed; a non-nestable
  // task never runs inside a nested loop.
  virtual bool PostTask(const Location& from, Closure task) = 0;
  virtual bool PostDelayedTask(const Location& from, Closure task, TimeDelta delay) = 0;
  virtual bool PostNonNestableTask(const Location& from, Closure task) = 0;
  virtual bool PostNonNestableDelayedTask(const Location& from, Closure task, TimeDelta delay) = 0;
  virtual bool RunsTasksOnCurrentThread() const = 0;

  // Posts `task`; after it ran, posts `reply` back to the calling thread's
  // loop. False (and nothing posted) when the caller has no loop or the post
  // fails. If the calling thread's loop is gone by then, the reply is
  // dropped.
  bool PostTaskAndReply(const Location& from, Closure task, Closure reply);

  // The proxy of the calling thread's loop, or null when it has none.
  static scoped_refptr<MessageLoopProxy> current();

 protected:
  friend struct DefaultRefCountedThreadSafeTraits<MessageLoopProxy>;
  MessageLoopProxy() = default;
  virtual ~MessageLoopProxy() = default;
};

// The task PostTaskAndReply posts: runs `task`, then posts `reply` to
// `origin`. Shared with the named-thread operations.
KS_BASE_API Closure MakeTaskAndReply(const Location& from, Closure task, Closure reply,
                                     scoped_refptr<MessageLoopProxy> origin);

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_MESSAGE_LOOP_PROXY_H_
