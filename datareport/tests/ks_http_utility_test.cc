// One HTTP request over WinINet against the stand-in endpoint.
#include "datareport/internal/ks_http_utility.h"

#include <gtest/gtest.h>

#include "report_test_support.h"
#include "stats_endpoint_client.h"

namespace {

using kpg_test::StatsEndpoint;

constexpr int kWaitMs = 30000;

class HttpUtilityTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(endpoint.ok()) << endpoint.error(); }

  bool Get(const std::wstring& url) { return kpg::HttpGet(url.c_str(), {}, body, cookies); }
  std::string LastRequestLine() {
    const auto log = endpoint.Log();
    return log.empty() ? std::string() : log.back().request_line;
  }

  StatsEndpoint endpoint;
  std::wstring body = L"untouched";
  std::wstring cookies = L"untouched";
};

TEST_F(HttpUtilityTest, AnsweredRequestGivesBodyAndKeepsTheQuery) {
  ASSERT_TRUE(endpoint.SetBody("hello \xe4\xb8\xad"));
  EXPECT_TRUE(Get(endpoint.Url(L"/c.gif?act=zhwebevent&x=1&y=two")));
  EXPECT_EQ(L"hello \x4e2d", body);
  EXPECT_EQ(L"", cookies);
  EXPECT_EQ("GET /c.gif?act=zhwebevent&x=1&y=two HTTP/1.1", LastRequestLine());
}

TEST_F(HttpUtilityTest, ErrorStatusWithABodyIsSuccess) {
  ASSERT_TRUE(endpoint.SetStatus(404));
  ASSERT_TRUE(endpoint.SetBody("no such page"));
  EXPECT_TRUE(Get(endpoint.Url(L"/missing")));
  EXPECT_EQ(L"no such page", body);
}

TEST_F(HttpUtilityTest, SetCookieValuesAreJoinedBySemicolon) {
  ASSERT_TRUE(endpoint.AddCookie("a=1"));
  ASSERT_TRUE(endpoint.AddCookie("b=2"));
  EXPECT_TRUE(Get(endpoint.Url(L"/cookies")));
  EXPECT_EQ(L"a=1;b=2", cookies);
}

TEST_F(HttpUtilityTest, OnlyTheLowerCaseSchemeAsksForTls) {
  // The endpoint speaks plain HTTP: a request with the secure flag fails in
  // the TLS handshake, one without it is answered.
  EXPECT_TRUE(Get(L"HTTPS://127.0.0.1:" + std::to_wstring(endpoint.port()) + L"/upper"));
  EXPECT_EQ("GET /upper HTTP/1.1", LastRequestLine());
  EXPECT_FALSE(Get(L"https://127.0.0.1:" + std::to_wstring(endpoint.port()) + L"/lower"));
  for (const auto& entry : endpoint.Log()) EXPECT_EQ(std::string::npos, entry.request_line.find("/lower"));
}

TEST_F(HttpUtilityTest, FormFieldsAreSentAsTheBody) {
  EXPECT_TRUE(kpg::HttpGet(endpoint.Url(L"/form").c_str(), {{L"b", L"x y"}, {L"a", L"1"}}, body, cookies));
  const auto log = endpoint.Log();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("a=1&b=x y", log[0].body);
}

TEST_F(HttpUtilityTest, LongQueryIsSentWhole) {
  const std::wstring value(3000, L'v');
  EXPECT_TRUE(Get(endpoint.Url(L"/c.gif?long=" + value + L"&end=1")));
  EXPECT_EQ("GET /c.gif?long=" + std::string(3000, 'v') + "&end=1 HTTP/1.1", LastRequestLine());
}

TEST_F(HttpUtilityTest, FailuresLeaveTheOutputsAlone) {
  EXPECT_FALSE(kpg::HttpGet(nullptr, {}, body, cookies));
  EXPECT_FALSE(Get(L""));
  EXPECT_FALSE(Get(L"not a url"));
  ASSERT_TRUE(endpoint.SetMode("drop"));  // connection closed without an answer
  EXPECT_FALSE(Get(endpoint.Url(L"/dropped")));
  ASSERT_TRUE(endpoint.SetMode("down"));  // nothing listens
  EXPECT_FALSE(Get(endpoint.Url(L"/down")));
  EXPECT_EQ(L"untouched", body);
  EXPECT_EQ(L"untouched", cookies);
}

TEST_F(HttpUtilityTest, SlowAnswerWithinTheLimitSucceeds) {
  ASSERT_TRUE(endpoint.SetDelay(1000));
  EXPECT_TRUE(Get(endpoint.Url(L"/slow")));
  EXPECT_EQ(L"ok", body);
}

// A server that takes the request and never answers: the caller gets
// false after about the 5 s limit, and the send thread ends by itself.
TEST_F(HttpUtilityTest, SilentServerFailsAfterTheLimitAndLeavesNoThread) {
  ASSERT_TRUE(Get(endpoint.Url(L"/warm-up")));  // WinINet's own threads start here
  const int baseline = kpg_test::ThreadCount();
  ASSERT_TRUE(endpoint.SetMode("silent"));

  const ULONGLONG start = GetTickCount64();
  const bool answered = Get(endpoint.Url(L"/silent"));
  const ULONGLONG elapsed = GetTickCount64() - start;
  // Counted before any expectation: a failed one starts a GoogleTest thread.
  const bool threads_ended =
      kpg_test::WaitUntil([&] { return kpg_test::ThreadCount() <= baseline; }, kWaitMs);

  EXPECT_TRUE(threads_ended) << "threads: " << kpg_test::ThreadCount() << ", before: " << baseline;
  EXPECT_FALSE(answered);
  EXPECT_GE(elapsed, 4500u) << "returned before the limit";
  EXPECT_LT(elapsed, 20000u) << "the 5 s limit was not kept";
  EXPECT_TRUE(endpoint.WaitFor("/silent", kWaitMs));
}

}  // namespace
