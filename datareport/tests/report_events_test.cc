// KPGDataReport's session arguments, event records, queue and time stamps,
// through the DLL. Nothing here starts a thread or sends a request.
#include <gtest/gtest.h>

#include "report_test_support.h"
#include "test_report.h"

namespace {

using kpg_test::TestReport;
using kpg_test::Utf8;
using Record = KPGDataReport::struct_post_data;
using Strings = std::vector<std::wstring>;

// The session strings in the order InitSession takes them, then the pid of
// InitSessionWithPid.
Strings SessionStrings(const TestReport& r) {
  // The order follows InitSession's parameters, with the pid last, so one vector comparison checks
  // every string.
  return {r.pas, r.uid,       r.rso,      r.rso_desc,    r.ref, r.ref_desc, r.gam,
          r.gse, r.mpassport, r.trace_id, r.extra_query, r.pid};
}

TEST(InitSessionTest, RsoIsRequiredAndAFailedCallChangesNothing) {
  TestReport report;
  // A null or empty rso refuses the call.
  EXPECT_FALSE(report.InitSession(L"pas", L"uid", nullptr));
  EXPECT_FALSE(report.InitSession(L"pas", L"uid", L""));
  EXPECT_FALSE(report.GetSessionOk());
  // A refused first call applies nothing, so uid stays empty.
  EXPECT_EQ(L"", report.uid);

  EXPECT_TRUE(report.InitSession(L"pas1", L"uid1", L"rso1", L"rd", L"ref1", L"refd", L"g", L"s", L"mp", L"tr",
                                 L"a=1"));
  EXPECT_TRUE(report.GetSessionOk());
  // A refused later call keeps both the session-ok flag and the strings of the earlier call.
  EXPECT_FALSE(report.InitSession(L"pas2", L"uid2", L""));
  EXPECT_TRUE(report.GetSessionOk()) << "a failed call leaves the flag";
  EXPECT_EQ(L"uid1", report.uid);
}

TEST(InitSessionTest, ArgumentsNotGivenKeepTheirEarlierValues) {
  TestReport report;
  ASSERT_TRUE(report.InitSession(L"pas1", L"uid1", L"rso1", L"rd", L"ref1", L"refd", L"g", L"s", L"mp", L"tr",
                                 L"a=1"));
  // Null and "" both count as not given, which keeps pas1 and uid1; only rso changes, and pid
  // stays empty because InitSession doesn't set it.
  ASSERT_TRUE(report.InitSession(nullptr, L"", L"rso2"));
  EXPECT_EQ((Strings{L"pas1", L"uid1", L"rso2", L"rd", L"ref1", L"refd", L"g", L"s", L"mp", L"tr", L"a=1", L""}),
            SessionStrings(report));
}

TEST(InitSessionTest, WithPidSetsThePidAndLeavesRef) {
  TestReport report;
  ASSERT_TRUE(report.InitSession(L"p", L"u", L"r", nullptr, L"ref1", L"refd"));
  // InitSessionWithPid also requires rso, and when it refuses the call, the pid is not set either.
  EXPECT_FALSE(report.InitSessionWithPid(L"p", L"u", nullptr, nullptr, L"pid9"));
  EXPECT_EQ(L"", report.pid);
  // The pid takes the place of ref and ref_desc in the arguments, so those keep ref1 and refd from
  // the earlier call.
  ASSERT_TRUE(report.InitSessionWithPid(L"p2", L"u2", L"r2", L"rd2", L"pid9", L"g2", L"s2", L"mp2", L"tr2", L"q=2"));
  EXPECT_EQ((Strings{L"p2", L"u2", L"r2", L"rd2", L"ref1", L"refd", L"g2", L"s2", L"mp2", L"tr2", L"q=2", L"pid9"}),
            SessionStrings(report));
}

TEST(PostEventTest, EidIsRequired) {
  TestReport report;
  // Each overload refuses a null or empty eid, and PostEventOldFormat refuses an empty act or pid;
  // a refused post queues nothing.
  EXPECT_FALSE(report.PostEvent(nullptr, L"d"));
  EXPECT_FALSE(report.PostEvent(L"", L"d", 5ULL));
  EXPECT_FALSE(report.PostEvent(L"", L"d", L"content"));
  EXPECT_FALSE(report.PostEvent(nullptr, L"d", L"content", 5ULL));
  EXPECT_FALSE(report.PostEventOldFormat(L"act", nullptr));
  EXPECT_FALSE(report.PostEventOldFormat(L"", L"pid"));
  EXPECT_TRUE(report.IsQueueEmpty());
}

TEST(PostEventTest, EachFormFillsItsRecordInPostingOrder) {
  TestReport report;
  const __time64_t before = _time64(nullptr);
  // A null eid_desc is stored as an empty string.
  ASSERT_TRUE(report.PostEvent(L"e1", nullptr));
  ASSERT_TRUE(report.PostEvent(L"e2", L"d2", 7ULL));
  ASSERT_TRUE(report.PostEvent(L"e3", L"d3", L"c3"));
  ASSERT_TRUE(report.PostEvent(L"e4", L"", L"c4", 9ULL));
  ASSERT_TRUE(report.PostEventOldFormat(L"act5", L"pid5"));
  const __time64_t after = _time64(nullptr);

  const struct {
    const wchar_t *eid, *eid_desc, *content;
    unsigned long long dur;
    const wchar_t *oact, *pid, *format;
  } kExpected[] = {
      {L"e1", L"", L"", 0, L"", L"", L"1"},          {L"e2", L"d2", L"", 7, L"", L"", L"1"},
      {L"e3", L"d3", L"c3", 0, L"", L"", L"1"},      {L"e4", L"", L"c4", 9, L"", L"", L"1"},
      {L"", L"", L"", 0, L"act5", L"pid5", L"0"},
  };
  for (const auto& e : kExpected) {
    Record r;
    ASSERT_TRUE(report.PopQueue(r));
    EXPECT_EQ(e.eid, r.eid);
    EXPECT_EQ(e.eid_desc, r.eid_desc);
    EXPECT_EQ(e.content, r.content);
    EXPECT_EQ(e.dur, r.dur);
    EXPECT_EQ(e.oact, r.oact);
    EXPECT_EQ(e.pid, r.pid);
    EXPECT_EQ(e.format, r.format);
    // Every record is stamped when it is posted, within the before and after readings.
    const long long stamped = std::stoll(Utf8(r.time));
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
  }
  EXPECT_TRUE(report.IsQueueEmpty());
}

TEST(PostEventTest, RecordFormKeepsParamsAndOverwritesTheStamps) {
  TestReport report;
  Record r;
  r.eid = L"custom";
  r.time = L"1";
  r.key = L"old";
  r.params[L"k"] = L"v";
  ASSERT_TRUE(report.PostEvent(r));
  Record queued;
  ASSERT_TRUE(report.PopQueue(queued));
  // Posting a whole record renews time and key but keeps params, and leaves format empty, unlike
  // the other forms.
  EXPECT_NE(L"1", queued.time);
  EXPECT_NE(L"old", queued.key);
  EXPECT_EQ(L"v", queued.params[L"k"]);
  EXPECT_EQ(L"", queued.format);
}

TEST(QueueTest, FrontAndBack) {
  TestReport report;
  Record r;
  EXPECT_FALSE(report.PopQueue(r));
  EXPECT_FALSE(report.PopQueueLast(r));
  for (const wchar_t* eid : {L"a", L"b", L"c"}) {
    r.eid = eid;
    report.PushQueue(r);
  }
  // PopQueueLast takes the newest record and PopQueue the oldest, so a, b, c come out as c, then
  // a, then b.
  ASSERT_TRUE(report.PopQueueLast(r));
  EXPECT_EQ(L"c", r.eid);
  ASSERT_TRUE(report.PopQueue(r));
  EXPECT_EQ(L"a", r.eid);
  EXPECT_FALSE(report.IsQueueEmpty());
  ASSERT_TRUE(report.PopQueue(r));
  EXPECT_EQ(L"b", r.eid);
  EXPECT_TRUE(report.IsQueueEmpty());
}

TEST(AddTimeValueTest, StampsTimeLocalTimeAndTheKeyOfThatTime) {
  TestReport report;
  Record r;
  const __time64_t before = _time64(nullptr);
  report.AddTimeValue(r);
  const __time64_t after = _time64(nullptr);
  const long long seconds = std::stoll(Utf8(r.time));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  // The key is the MD5 hex of "zhwebevent", the time and a fixed suffix, checked against
  // CryptoAPI.
  EXPECT_EQ(kpg_test::CryptMd5Hex("zhwebevent" + Utf8(r.time) + "PlomeWixTrand"), Utf8(r.key));

  const __time64_t t = seconds;
  struct tm local;
  ASSERT_EQ(0, _localtime64_s(&local, &t));
  char expected[32];
  // ati is expected as the local time of the same second as r.time, as YYYYMMDDhhmmss, so both
  // come from one clock reading.
  strftime(expected, sizeof(expected), "%Y%m%d%H%M%S", &local);
  EXPECT_EQ(expected, Utf8(r.ati));
}

TEST(TickTest, TickIsTheSystemTick) {
  TestReport report;
  const unsigned long long before = GetTickCount64();
  // GetTickNow must lie between two GetTickCount64 readings taken around it.
  const unsigned long long tick = report.GetTickNow();
  EXPECT_GE(tick, before);
  EXPECT_LE(tick, GetTickCount64());
}

}  // namespace
