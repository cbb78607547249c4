// Intrusive, thread-safe reference counting.
//
// Messaging objects are shared between the thread that owns them and the
// threads that run work for them; each holder keeps one reference and the
// last Release() destroys the object. The count is atomic, so AddRef and
// Release may be called from any thread. Which thread runs the destruction
// is the Traits' choice (see MessageFilter for a class that picks its own).
#ifndef KS_BASE_REF_COUNTED_H_
#define KS_BASE_REF_COUNTED_H_

#include <atomic>
#include <cstddef>
#include <utility>

namespace ks {
namespace base {

class RefCountedThreadSafeBase {
 public:
  RefCountedThreadSafeBase(const RefCountedThreadSafeBase&) = delete;
  RefCountedThreadSafeBase& operator=(const RefCountedThreadSafeBase&) = delete;

  // True when the caller holds the only reference.
  bool HasOneRef() const { return ref_count_.load(std::memory_order_acquire) == 1; }

 protected:
  RefCountedThreadSafeBase() = default;
  ~RefCountedThreadSafeBase() = default;

  void AddRefImpl() const { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  // True when this released the last reference.
  bool ReleaseImpl() const { return ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }

 private:
  mutable std::atomic<int> ref_count_{0};
};

// Destroys with delete; the default for RefCountedThreadSafe. A class
// with a non-public destructor befriends it.
template <class T>
struct DefaultRefCountedThreadSafeTraits {
  static void Destruct(const T* object) { delete object; }
};

// Derive as `class Foo : public RefCountedThreadSafe<Foo>` and keep the
// destructor non-public (befriending the traits) so only Release() ends
// the object.
template <class T, class Traits = DefaultRefCountedThreadSafeTraits<T>>
class RefCountedThreadSafe : public RefCountedThreadSafeBase {
 public:
  void AddRef() const { AddRefImpl(); }
  void Release() const {
    if (ReleaseImpl()) Traits::Destruct(static_cast<const T*>(this));
  }

 protected:
  RefCountedThreadSafe() = default;
  ~RefCountedThreadSafe() = default;
};

// A strong reference to a reference-counted object.
template <class T>
class scoped_refptr {
 public:
  scoped_refptr() = default;
  scoped_refptr(std::nullptr_t) {}
  scoped_refptr(T* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  scoped_refptr(const scoped_refptr& other) : scoped_refptr(other.ptr_) {}
  template <class U>
  scoped_refptr(const scoped_refptr<U>& other) : scoped_refptr(other.get()) {}
  scoped_refptr(scoped_refptr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  template <class U>
  scoped_refptr(scoped_refptr<U>&& other) noexcept : ptr_(other.release()) {}
  ~scoped_refptr() {
    if (ptr_) ptr_->Release();
  }

  scoped_refptr& operator=(scoped_refptr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  // Gives up the reference without releasing it.
  T* release() {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }
  void reset() { scoped_refptr().swap(*this); }
  void swap(scoped_refptr& other) noexcept { std::swap(ptr_, other.ptr_); }

  friend bool operator==(const scoped_refptr& a, const scoped_refptr& b) { return a.ptr_ == b.ptr_; }
  friend bool operator!=(const scoped_refptr& a, const scoped_refptr& b) { return a.ptr_ != b.ptr_; }
  friend bool operator==(const scoped_refptr& a, std::nullptr_t) { return a.ptr_ == nullptr; }
  friend bool operator!=(const scoped_refptr& a, std::nullptr_t) { return a.ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

template <class T, class... Args>
scoped_refptr<T> MakeRefCounted(Args&&... args) {
  return scoped_refptr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_REF_COUNTED_H_
