// The request pieces: time values, the digest key, the escaping of "extra"
// and the endpoint host setting.
#include "datareport/internal/report_request.h"

#include <gtest/gtest.h>

#include "datareport/internal/endpoint_host.h"
#include "report_test_support.h"

namespace {

TEST(ReportRequestTest, EscapeExtraKeepsOnlyLettersDigitsAndDot) {
  const struct {
    const wchar_t* extra;
    const wchar_t* escaped;
  } kCases[] = {
      {L"session_id=ab&dty=x", L"session%5Fid%3Dab%26dty%3Dx"},
      {L"v1.2-3_4 5", L"v1.2%2D3%5F4%205"},
      {L"AZaz09.", L"AZaz09."},
      {L"\x4e2d", L"%E4%B8%AD"},               // one CJK character: three UTF-8 bytes
      {L"\xd83d\xde00", L"%F0%9F%98%80"},      // a surrogate pair: four bytes
      {L"%+/", L"%25%2B%2F"},
      {L"", L""},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.escaped, kpg::EscapeExtra(c.extra)) << kpg_test::Utf8(c.extra);
}

TEST(ReportRequestTest, DigestKeyIsMd5OfPrefixTimeAndSalt) {
  for (const wchar_t* time : {L"1700000000", L"0", L"-1", L""}) {
    const std::string expected = kpg_test::CryptMd5Hex("zhwebevent" + kpg_test::Utf8(time) + "PlomeWixTrand");
    EXPECT_EQ(expected, kpg_test::Utf8(kpg::DigestKey(time))) << kpg_test::Utf8(time);
  }
}

TEST(ReportRequestTest, EpochSecondsAreTheLow32BitsAsSignedInt) {
  EXPECT_EQ(L"1700000000", kpg::EpochSecondsText(1700000000));
  EXPECT_EQ(L"0", kpg::EpochSecondsText(0));
  EXPECT_EQ(L"-2147483648", kpg::EpochSecondsText(0x80000000LL));  // past 2038
  EXPECT_EQ(L"1", kpg::EpochSecondsText(0x100000001LL));
}

TEST(ReportRequestTest, LocalTimeHasFourteenDigitsOfTheLocalClock) {
  const __time64_t now = _time64(nullptr);
  struct tm local;
  ASSERT_EQ(0, _localtime64_s(&local, &now));
  wchar_t expected[32];
  swprintf(expected, 32, L"%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec);
  EXPECT_EQ(expected, kpg::LocalTimeText(now));
  EXPECT_EQ(L"", kpg::LocalTimeText(-1));  // not convertible
}

TEST(ReportRequestTest, ParamsAreAppendedVerbatim) {
  std::wstring url = kpg::ReportBaseUrl(L"stats.example:81");
  kpg::AppendParam(&url, L"uid=", L"");
  kpg::AppendParam(&url, L"pas=", L"a b&c");
  kpg::AppendParamIfSet(&url, L"ref=", L"");
  kpg::AppendParamIfSet(&url, L"gam=", L"7");
  EXPECT_EQ(L"http://stats.example:81/c.gif?act=zhwebevent&uid=&pas=a b&c&gam=7", url);
}

TEST(EndpointHostTest, OverrideMustBeAPlainHost) {
  EXPECT_TRUE(kpg::IsValidEndpointHost(L"127.0.0.1:8080"));
  EXPECT_TRUE(kpg::IsValidEndpointHost(L"stat.example.com"));
  EXPECT_TRUE(kpg::IsValidEndpointHost(L"[::1]:80"));
  EXPECT_FALSE(kpg::IsValidEndpointHost(L""));
  EXPECT_FALSE(kpg::IsValidEndpointHost(L"evil.example/x?"));
  EXPECT_FALSE(kpg::IsValidEndpointHost(L"host name"));
  EXPECT_FALSE(kpg::IsValidEndpointHost(L"user@host"));
  EXPECT_FALSE(kpg::IsValidEndpointHost(std::wstring(256, L'a')));
}

TEST(EndpointHostTest, EnvironmentOverridesTheBuiltInHost) {
  ASSERT_TRUE(SetEnvironmentVariableW(kpg::kEndpointHostVariable, nullptr));
  EXPECT_EQ(kpg::DefaultEndpointHost(), kpg::EndpointHost());
  EXPECT_FALSE(kpg::DefaultEndpointHost().empty());
  SetEnvironmentVariableW(kpg::kEndpointHostVariable, L"127.0.0.1:4567");
  EXPECT_EQ(L"127.0.0.1:4567", kpg::EndpointHost());
  SetEnvironmentVariableW(kpg::kEndpointHostVariable, L"bad/host");
  EXPECT_EQ(kpg::DefaultEndpointHost(), kpg::EndpointHost());
  SetEnvironmentVariableW(kpg::kEndpointHostVariable, nullptr);
}

}  // namespace
