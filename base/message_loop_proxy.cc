/*
 * Implements task-and-reply posting: the caller's own proxy is captured first, then a wrapper runs
 * the task on this loop and posts the reply to that captured proxy.
 */
#include "base/message_loop_proxy.h"

#include "base/message_loop.h"

namespace ks {
namespace base {

Closure MakeTaskAndReply(const Location& from, Closure task, Closure reply,
                         scoped_refptr<MessageLoopProxy> origin) {
  return [from, task = std::move(task), reply = std::move(reply), origin = std::move(origin)]() mutable {
    task.Run();
    origin->PostTask(from, std::move(reply));
  };
}

bool MessageLoopProxy::PostTaskAndReply(const Location& from, Closure task, Closure reply) {
  scoped_refptr<MessageLoopProxy> origin = current();
  // Without a loop on the calling thread there is nowhere to send the reply, so nothing is posted.
  if (!origin) return false;
  return PostTask(from, MakeTaskAndReply(from, std::move(task), std::move(reply), std::move(origin)));
}

scoped_refptr<MessageLoopProxy> MessageLoopProxy::current() {
  MessageLoop* loop = MessageLoop::current();
  return loop ? loop->message_loop_proxy() : nullptr;
}

}  // namespace base
}  // namespace ks
