// HostLink: how a channel host's filters, on the IO thread, reach the host
// that lives on MAIN.
//
// The link holds the host's address and a weak pointer to it. A filter
// calls the host only through Run(), under the link's lock; the host cuts
// the link (Cut, same lock) when it closes and when it is destroyed, so
// once Cut has returned no filter is inside the host and none will enter.
// The host's IO-thread entry points never take a strong reference to it
// (a reference taken while the last one is being dropped would revive a
// dying object); what they post to MAIN carries the weak pointer, which is
// checked on MAIN, where hosts are destroyed.
//
// Reference-counted (thread-safe): the host and each of its filters hold
// one. Lock order: the link's lock comes before any lock of the host.
#ifndef KS_CHANNEL_HOST_LINK_H_
#define KS_CHANNEL_HOST_LINK_H_

#include "base/lock.h"
#include "base/ref_counted.h"
#include "base/weak_ptr.h"

namespace ks {
namespace channel {

template <class Host>
class HostLink : public base::RefCountedThreadSafe<HostLink<Host>> {
 public:
  HostLink(Host* host, base::WeakPtr<Host> weak) : host_(host), weak_(std::move(weak)) {}

  // Calls fn(host, weak pointer to the host) when the host is still linked;
  // returns whether it did. Any thread.
  template <class F>
  bool Run(F&& fn) {
    base::AutoLock hold(lock_);
    if (!host_) return false;
    fn(host_, weak_);
    return true;
  }

  // The host is going (or closing): no call reaches it after this returns.
  void Cut() {
    base::AutoLock hold(lock_);
    host_ = nullptr;
  }

 private:
  friend struct base::DefaultRefCountedThreadSafeTraits<HostLink<Host>>;
  ~HostLink() = default;

  base::Lock lock_;
  Host* host_;                      // guarded by lock_; null once cut
  const base::WeakPtr<Host> weak_;  // copied out under lock_, used on MAIN
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_HOST_LINK_H_
