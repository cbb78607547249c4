/*
 * Checks KSCodeConvert's conversions between wide strings and multibyte text in a given Windows
 * code page, in both directions. It covers known byte sequences for UTF-8, GBK (936) and 1252,
 * code page 0 standing for the ANSI code page, text long enough to need large buffers, and null,
 * empty or unknown-code-page input, which all give empty strings.
 */
#include "base/ks_code_convert.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(KSCodeConvertTest, KnownEncodings) {
  struct Case {
    unsigned long code_page;
    const wchar_t* wide;
    std::string bytes;
  } cases[] = {
      {CP_UTF8, L"\u4e2d\u6587 ok", "\xe4\xb8\xad\xe6\x96\x87 ok"},
      {CP_UTF8, L"\U0001F600", "\xf0\x9f\x98\x80"},
      {936, L"\u4e2d\u6587", "\xd6\xd0\xce\xc4"},  // GBK
      {1252, L"caf\u00e9 \u20ac", "caf\xe9 \x80"},
  };
  // Each case is checked both ways, so it is also a round trip; the code page is printed when a
  // check fails.
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, KSCodeConvert::KS_WideChar2MultiByte(c.wide, c.code_page)) << c.code_page;
    EXPECT_EQ(c.wide, KSCodeConvert::KS_MultiByte2WideChar(c.bytes.c_str(), c.code_page)) << c.code_page;
  }
}

TEST(KSCodeConvertTest, CodePageZeroIsTheAnsiCodePage) {
  const wchar_t* text = L"plain ASCII text";
  EXPECT_EQ("plain ASCII text", KSCodeConvert::KS_WideChar2MultiByte(text, 0));
  const std::string high = "\xc0\xe9\xfe";
  // The result for bytes above 0x7F depends on the machine's ANSI code page, so it is compared
  // with an explicit GetACP() call rather than with fixed text.
  EXPECT_EQ(KSCodeConvert::KS_MultiByte2WideChar(high.c_str(), GetACP()),
            KSCodeConvert::KS_MultiByte2WideChar(high.c_str(), 0));
}

TEST(KSCodeConvertTest, LongTextRoundTrips) {
  // Well past any small fixed buffer.
  std::wstring wide;
  for (int i = 0; i < 5000; ++i) wide.push_back(static_cast<wchar_t>(0x4e00 + i % 500));
  const std::string utf8 = KSCodeConvert::KS_WideChar2MultiByte(wide.c_str(), CP_UTF8);
  // Every character lies in U+4E00..U+51F3, which takes three UTF-8 bytes each: 5000 * 3 = 15000.
  EXPECT_EQ(15000u, utf8.size());
  EXPECT_EQ(wide, KSCodeConvert::KS_MultiByte2WideChar(utf8.c_str(), CP_UTF8));
}

TEST(KSCodeConvertTest, NullEmptyAndFailedConversions) {
  EXPECT_EQ("", KSCodeConvert::KS_WideChar2MultiByte(nullptr, CP_UTF8));
  EXPECT_EQ(L"", KSCodeConvert::KS_MultiByte2WideChar(nullptr, CP_UTF8));
  EXPECT_EQ("", KSCodeConvert::KS_WideChar2MultiByte(L"", CP_UTF8));
  EXPECT_EQ(L"", KSCodeConvert::KS_MultiByte2WideChar("", CP_UTF8));
  // An unknown code page makes the conversion fail, and failure gives an empty string rather than
  // partial text.
  EXPECT_EQ("", KSCodeConvert::KS_WideChar2MultiByte(L"abc", 12345));  // no such code page
  EXPECT_EQ(L"", KSCodeConvert::KS_MultiByte2WideChar("abc", 12345));
}

}  // namespace
}  // namespace ks
