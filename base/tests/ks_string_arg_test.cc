/*
 * Checks the string-argument types through the IKSStringArgW and IKSStringArgA interfaces. Each
 * Holder specialization gives a typed test the interface to write through, and a value() that
 * reads back what the writes produced: the owned form's own text, or the caller's std::wstring
 * that the reference form writes into. The typed suite runs every wide case on both forms, and the
 * narrow forms get one plain test of their own.
 */
#include "base/ks_string_arg.h"

#include <gtest/gtest.h>

namespace ks {
namespace base {
namespace {

// The same contract holds for every implementation; each case runs through
// the interface, as an exported function would use it.
template <typename Arg>
struct Holder;

template <>
struct Holder<KSStringArgW> {
  KSStringArgW arg;
  IKSStringArgW& get() { return arg; }
  std::wstring value() { return arg.str(); }
};
template <>
struct Holder<KSStringArgRefW> {
  // Seeded with "old" so that reading back "hello" after the first assign shows the caller's text
  // was replaced, not appended to.
  std::wstring target = L"old";
  KSStringArgRefW arg{target};
  IKSStringArgW& get() { return arg; }
  std::wstring value() { return target; }
};

template <typename Arg>
class StringArgWTest : public ::testing::Test {};
using WideArgs = ::testing::Types<KSStringArgW, KSStringArgRefW>;
TYPED_TEST_SUITE(StringArgWTest, WideArgs);

TYPED_TEST(StringArgWTest, AssignAppendAndRead) {
  Holder<TypeParam> h;
  IKSStringArgW& s = h.get();
  // A length of 5 takes only the first five characters, giving "hello"; the -1 passed to append
  // reads up to the terminator instead.
  EXPECT_EQ(1, s.assign(L"hello world", 5));
  EXPECT_EQ(L"hello", h.value());
  EXPECT_EQ(1, s.append(L", you", -1));
  EXPECT_EQ(L"hello, you", h.value());
  EXPECT_EQ(10, s.length());
  EXPECT_STREQ(L"hello, you", s.text());
}

TYPED_TEST(StringArgWTest, NullOrEmptyAssignClears) {
  Holder<TypeParam> h;
  IKSStringArgW& s = h.get();
  s.assign(L"abc", -1);
  EXPECT_EQ(1, s.assign(nullptr, -1));
  EXPECT_EQ(0, s.length());
  s.assign(L"abc", -1);
  EXPECT_EQ(1, s.assign(L"", -1));
  EXPECT_EQ(L"", h.value());
  EXPECT_STREQ(L"", s.text());
}

TYPED_TEST(StringArgWTest, NullOrEmptyAppendChangesNothing) {
  Holder<TypeParam> h;
  IKSStringArgW& s = h.get();
  s.assign(L"abc", -1);
  EXPECT_EQ(0, s.append(nullptr, -1));
  EXPECT_EQ(0, s.append(L"", -1));
  // A zero length counts as empty even when text is given. An empty append returns 0, while an
  // empty assign returns 1 and clears.
  EXPECT_EQ(0, s.append(L"xyz", 0));
  EXPECT_EQ(L"abc", h.value());
}

TEST(StringArgTest, NarrowFormsAndEmbeddedZeros) {
  std::string target;
  KSStringArgRefA ref(target);
  IKSStringArgA& s = ref;
  s.assign("a\0b", 3);  // an explicit length keeps embedded zeros
  EXPECT_EQ(3, s.length());
  EXPECT_EQ(std::string("a\0b", 3), target);

  KSStringArgA owned;
  owned.assign("x", -1);
  KSStringArgA copy = owned;  // the copy writes to its own string
  copy.append("y", -1);
  EXPECT_STREQ("x", owned.text());
  EXPECT_STREQ("xy", copy.text());
}

}  // namespace
}  // namespace base
}  // namespace ks
