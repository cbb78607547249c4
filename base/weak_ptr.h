// Weak references for work posted to objects.
//
// An object that receives posted tasks owns a WeakPtrFactory<Self> (declare
// it last, so it is invalidated before the other members go). Tasks capture
// a WeakPtr instead of the raw `this`; once the object is gone (or has called
// InvalidateWeakPtrs) the pointer reads as null and the task does nothing:
//
//   loop->PostTask(KS_FROM_HERE, BindWeak(weak_factory_.GetWeakPtr(), &Foo::OnTimer));
//
// Threading rule: check and use a WeakPtr only on the thread that destroys
// the object (or invalidates the factory); the validity flag itself is
// atomic, so copying and passing WeakPtrs between threads is safe.
#ifndef KS_BASE_WEAK_PTR_H_
#define KS_BASE_WEAK_PTR_H_

#include <atomic>
#include <tuple>
#include <utility>

#include "base/closure.h"
#include "base/ref_counted.h"

namespace ks {
namespace base {

namespace internal {

class WeakReferenceFlag : public RefCountedThreadSafe<WeakReferenceFlag> {
 public:
  bool IsValid() const { return valid_.load(std::memory_order_acquire); }
  void Invalidate() { valid_.store(false, std::memory_order_release); }

 private:
  friend struct DefaultRefCountedThreadSafeTraits<WeakReferenceFlag>;
  ~WeakReferenceFlag() = default;
  std::atomic<bool> valid_{true};
};

}  // namespace internal

template <class T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}

  // The object, or null once it is gone.
  T* get() const { return flag_ && flag_->IsValid() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    flag_.reset();
    ptr_ = nullptr;
  }

 private:
  template <class U>
  friend class WeakPtrFactory;
  WeakPtr(scoped_refptr<internal::WeakReferenceFlag> flag, T* ptr) : flag_(std::move(flag)), ptr_(ptr) {}

  scoped_refptr<internal::WeakReferenceFlag> flag_;
  T* ptr_ = nullptr;
};

template <class T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* owner) : owner_(owner) {}
  ~WeakPtrFactory() { InvalidateWeakPtrs(); }
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

  WeakPtr<T> GetWeakPtr() {
    if (!flag_) flag_ = new internal::WeakReferenceFlag;
    return WeakPtr<T>(flag_, owner_);
  }

  // Every WeakPtr handed out so far reads as null from now on; later ones
  // are valid again.
  void InvalidateWeakPtrs() {
    if (flag_) flag_->Invalidate();
    flag_.reset();
  }

  bool HasWeakPtrs() const { return flag_ && !flag_->HasOneRef(); }

 private:
  T* owner_;
  scoped_refptr<internal::WeakReferenceFlag> flag_;
};

// A task that calls (object->*method)(args...) if the object still exists
// when the task runs, and does nothing otherwise. The arguments are moved
// into the task and handed to the method as lvalues.
template <class T, class Method, class... Args>
Closure BindWeak(WeakPtr<T> weak, Method method, Args&&... args) {
  return [weak = std::move(weak), method,
          bound = std::make_tuple(std::forward<Args>(args)...)]() mutable {
    if (T* object = weak.get()) {
      std::apply([&](auto&... a) { (object->*method)(a...); }, bound);
    }
  };
}

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_WEAK_PTR_H_
