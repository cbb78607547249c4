// ThreadMessageLoopProxy: a MessageLoopProxy for a named thread, holding
// only its identifier. Posts go through the ChromeThread operations of the
// same name, so a proxy made for a thread that is not running (or has
// stopped) simply fails its posts. Any thread.
#ifndef KS_BASE_THREAD_MESSAGE_LOOP_PROXY_H_
#define KS_BASE_THREAD_MESSAGE_LOOP_PROXY_H_

#include "base/chrome_thread.h"
#include "base/ks_export.h"
#include "base/message_loop_proxy.h"

namespace ks {
namespace base {

class KS_BASE_API ThreadMessageLoopProxy : public MessageLoopProxy {
 public:
  explicit ThreadMessageLoopProxy(ChromeThread::ID id) : id_(id) {}

  bool PostTask(const Location& from, Closure task) override;
  bool PostDelayedTask(const Location& from, Closure task, TimeDelta delay) override;
  bool PostNonNestableTask(const Location& from, Closure task) override;
  bool PostNonNestableDelayedTask(const Location& from, Closure task, TimeDelta delay) override;
  bool RunsTasksOnCurrentThread() const override;

  ChromeThread::ID identifier() const { return id_; }

 private:
  ~ThreadMessageLoopProxy() override = default;
  const ChromeThread::ID id_;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_THREAD_MESSAGE_LOOP_PROXY_H_
