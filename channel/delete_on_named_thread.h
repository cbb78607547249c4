// DeleteOnNamedThread: reference-count traits that destroy an object on one
// named thread, whichever thread drops the last reference.
//
// Objects that live on a named thread (channels and hosts on MAIN, a
// service's listener lists on EVENT) are reached there through plain and
// weak pointers; destroying them on that same thread is what makes those
// pointers safe. When the last reference goes elsewhere, the deletion is
// posted to the thread; when that thread no longer runs (the runtime was
// stopped), nothing else can run there and the object is deleted at once.
//
//   class Foo : public base::RefCountedThreadSafe<Foo, DeleteOnNamedThread<Foo, ChromeThread::MAIN>> {
//     friend struct DeleteOnNamedThread<Foo, ChromeThread::MAIN>;
//     ~Foo();
//   };
#ifndef KS_CHANNEL_DELETE_ON_NAMED_THREAD_H_
#define KS_CHANNEL_DELETE_ON_NAMED_THREAD_H_

#include "base/chrome_thread.h"
#include "base/location.h"

namespace ks {
namespace channel {

template <class T, base::ChromeThread::ID kThread>
struct DeleteOnNamedThread {
  static void Destruct(const T* object) {
    if (base::ChromeThread::CurrentlyOn(kThread)) {
      delete object;
      return;
    }
    // The task owns the object: run, or dropped by a stopping loop, or
    // refused by a thread that is gone, it deletes the object as it ends.
    base::ChromeThread::PostTask(kThread, KS_FROM_HERE, [owner = Owner(object)] {});
  }

 private:
  struct Owner {
    explicit Owner(const T* p) : object(p) {}
    Owner(Owner&& other) noexcept : object(other.object) { other.object = nullptr; }
    Owner(const Owner&) = delete;
    ~Owner() { delete object; }
    const T* object;
  };
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_DELETE_ON_NAMED_THREAD_H_
