#include "base/ks_coder.h"

#include <gtest/gtest.h>

namespace ks {
namespace base {
namespace {

TEST(URLDecodeTest, Cases) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"%4a%4A%zz%4", "JJ%zz%4"},  // invalid and short escapes are copied
      {"a+b%20c", "a+b c"},        // "+" stays "+"
      {"%41%", "A%"},
      {"x%00y", "x"},              // an encoded zero ends the text
      {"", ""},
      {"%e4%b8%ad", "\xe4\xb8\xad"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, KSCoder::URLDecode(c.in)) << c.in;
  EXPECT_EQ("ab", KSCoder::URLDecode(std::string("ab\0%41", 6)));  // input ends at its zero
}

TEST(Utf8Test, RoundTripsAllPlanes) {
  const std::wstring text = L"a\u00e9\u4e2d\U0001F600z";
  const std::string utf8 = KSCoder::WStringToUtf8(text);
  EXPECT_EQ("a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z", utf8);
  EXPECT_EQ(text, KSCoder::Utf8ToWString(utf8));
}

TEST(Utf8Test, EmptyAndEmbeddedZero) {
  EXPECT_EQ("", KSCoder::WStringToUtf8(L""));
  EXPECT_EQ(L"", KSCoder::Utf8ToWString(""));
  EXPECT_EQ("ab", KSCoder::WStringToUtf8(std::wstring(L"ab\0cd", 5)));
  EXPECT_EQ(L"ab", KSCoder::Utf8ToWString(std::string("ab\0cd", 5)));
}

}  // namespace
}  // namespace base
}  // namespace ks
