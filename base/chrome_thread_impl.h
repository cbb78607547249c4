// ChromeThreadImpl: one named service thread (a Thread registered under its
// ChromeThread identifier). Made and owned by ChromeThreadRunner.
//
// Threads: constructed and destroyed on the thread that starts and stops
// it; Init and CleanUp run on the named thread itself and call the
// delegate of its identifier, if one is set.
#ifndef KS_BASE_CHROME_THREAD_IMPL_H_
#define KS_BASE_CHROME_THREAD_IMPL_H_

#include "base/chrome_thread.h"
#include "base/ks_export.h"
#include "base/thread.h"

namespace ks {
namespace base {

class KS_BASE_API ChromeThreadImpl : public Thread {
 public:
  // Names the thread after `id` and registers it (posts to `id` work once
  // it has started).
  explicit ChromeThreadImpl(ChromeThread::ID id);
  // Stops the thread (quit and join), then clears its registry entry.
  ~ChromeThreadImpl() override;

  ChromeThread::ID identifier() const { return identifier_; }

 protected:
  void Init() override;
  void CleanUp() override;

 private:
  const ChromeThread::ID identifier_;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_CHROME_THREAD_IMPL_H_
