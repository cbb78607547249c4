// Closure: a task, that is a bound callable with no arguments and no result.
//
// Move-only, so a task can own what it carries (a message, a buffer): when a
// task is dropped without running (posted to a thread that has stopped, or
// still queued when a loop quits) its captures are destroyed with it. Any
// callable converts, lambdas included:
//
//   loop->PostTask(KS_FROM_HERE, [msg = std::move(msg)]() mutable { ... });
#ifndef KS_BASE_CLOSURE_H_
#define KS_BASE_CLOSURE_H_

#include <memory>
#include <type_traits>
#include <utility>

namespace ks {
namespace base {

class Closure {
 public:
  Closure() = default;
  Closure(std::nullptr_t) {}

  template <class F, class = std::enable_if_t<!std::is_same<std::decay_t<F>, Closure>::value &&
                                              std::is_invocable_r<void, std::decay_t<F>&>::value>>
  Closure(F&& f) : impl_(new Holder<std::decay_t<F>>(std::forward<F>(f))) {}

  Closure(Closure&&) noexcept = default;
  Closure& operator=(Closure&&) noexcept = default;
  Closure(const Closure&) = delete;
  Closure& operator=(const Closure&) = delete;

  explicit operator bool() const { return impl_ != nullptr; }

  // Runs the callable; an empty Closure does nothing.
  void Run() {
    if (impl_) impl_->Run();
  }
  void operator()() { Run(); }

  void Reset() { impl_.reset(); }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
    virtual void Run() = 0;
  };
  template <class F>
  struct Holder final : HolderBase {
    template <class G>
    explicit Holder(G&& g) : f(std::forward<G>(g)) {}
    void Run() override { f(); }
    F f;
  };

  std::unique_ptr<HolderBase> impl_;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_CLOSURE_H_
