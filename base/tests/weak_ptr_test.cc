// Tasks posted through weak references do nothing once the object is gone.
#include "base/weak_ptr.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/message_loop.h"

namespace ks {
namespace base {
namespace {

class Counter {
 public:
  void Add(int n) { total += n; }
  WeakPtr<Counter> AsWeakPtr() { return factory_.GetWeakPtr(); }
  void Invalidate() { factory_.InvalidateWeakPtrs(); }
  int total = 0;

 private:
  WeakPtrFactory<Counter> factory_{this};
};

TEST(WeakPtrTest, PostedTaskRunsWhileTheObjectLivesAndNotAfter) {
  MessageLoop loop;
  auto counter = std::make_unique<Counter>();
  loop.PostTask(KS_FROM_HERE, BindWeak(counter->AsWeakPtr(), &Counter::Add, 2));
  loop.RunUntilIdle();
  EXPECT_EQ(counter->total, 2);

  WeakPtr<Counter> weak = counter->AsWeakPtr();
  loop.PostTask(KS_FROM_HERE, BindWeak(weak, &Counter::Add, 5));
  counter.reset();
  EXPECT_EQ(weak.get(), nullptr);
  loop.RunUntilIdle();  // must not touch the deleted object
}

TEST(WeakPtrTest, InvalidatingCutsOffEarlierPointersOnly) {
  Counter counter;
  WeakPtr<Counter> before = counter.AsWeakPtr();
  counter.Invalidate();
  WeakPtr<Counter> after = counter.AsWeakPtr();
  EXPECT_EQ(before.get(), nullptr);
  EXPECT_EQ(after.get(), &counter);
}

}  // namespace
}  // namespace base
}  // namespace ks
