// KPGDataReport end to end: Init, sessions, the poster thread and the final
// list, with every request landing at the stand-in endpoint. These tests
// write the identifier caches in the prefix's registry (RESOURCE_LOCK
// registry_hkcu_kpg) and need the endpoint's control server (ctest fixture).
#include <gtest/gtest.h>

#include <algorithm>

#include "report_test_support.h"
#include "stats_endpoint_client.h"
#include "test_report.h"

namespace {

using kpg_test::LoggedRequest;
using kpg_test::Query;
using kpg_test::StatsEndpoint;
using kpg_test::TestReport;
using kpg_test::Utf8;
using Strings = std::vector<std::string>;

constexpr int kWaitMs = 60000;

std::string EidOf(const LoggedRequest& request) { return Query::OfUrl(request.request_line).Extra().Get("eid"); }

Strings Without(Strings eids, const std::string& eid) {
  eids.erase(std::remove(eids.begin(), eids.end(), eid), eids.end());
  return eids;
}

size_t CountOf(const Strings& eids, const std::string& eid) { return std::count(eids.begin(), eids.end(), eid); }

class ReportFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(endpoint.ok()) << endpoint.error();
    SetEnvironmentVariableW(L"KPG_DATAREPORT_HOST", endpoint.host().c_str());
  }
  void TearDown() override { SetEnvironmentVariableW(L"KPG_DATAREPORT_HOST", nullptr); }

  // Product and session set, machine information gathered.
  static void MakeReady(TestReport* report) {
    ASSERT_TRUE(report->Init(L"kpgtest", L"2.0.1", L"pc", L"cha7"));
    ASSERT_TRUE(report->InitSession(L"pas7", L"uid7", L"rso7"));
    ASSERT_TRUE(report->WaitForMachineInfo(kWaitMs));
  }

  // The eids of the requests that met `mode` ("" for all), heartbeats left
  // out unless asked for: those depend on the system's uptime.
  Strings Eids(const std::string& mode = "", bool heartbeats = false) {
    Strings eids;
    for (const LoggedRequest& request : endpoint.Log()) {
      const std::string eid = EidOf(request);
      if ((mode.empty() || request.mode == mode) && (heartbeats || eid != "heartbeat")) eids.push_back(eid);
    }
    return eids;
  }
  size_t Count(const std::string& eid) { return CountOf(Eids("", true), eid); }

  StatsEndpoint endpoint;
};

TEST_F(ReportFlowTest, InitArgumentRules) {
  TestReport report;
  const wchar_t* const kMissing[][4] = {
      {nullptr, L"1", L"d", L"c"}, {L"", L"1", L"d", L"c"}, {L"p", nullptr, L"d", L"c"}, {L"p", L"", L"d", L"c"},
      {L"p", L"1", nullptr, L"c"}, {L"p", L"1", L"", L"c"}, {L"p", L"1", L"d", nullptr}, {L"p", L"1", L"d", L""},
  };
  for (const auto& args : kMissing) EXPECT_FALSE(report.Init(args[0], args[1], args[2], args[3], L"cd"));
  EXPECT_EQ(L"", report.pro);
  EXPECT_EQ(L"", report.session_id);
  EXPECT_EQ(nullptr, report.machine_info_thread) << "a refused Init starts nothing";

  ASSERT_TRUE(report.Init(L"pro1", L"3.1", L"gas", L"cha1", L""));
  EXPECT_EQ(L"", report.channel_desc);
  EXPECT_EQ(L"pro1", report.pro);
  EXPECT_EQ(L"3.1", report.ive);
  EXPECT_EQ(L"3.1", report.uve);
  EXPECT_EQ(L"gas", report.dty);
  EXPECT_EQ(L"cha1", report.cha);
  EXPECT_EQ(L"pc", report.machine);
  EXPECT_EQ(L"tl-cpp-2.2.4", report.sdk_ver);
  EXPECT_EQ(L"zh_cn", report.lla);
  const std::wstring first_session = report.session_id;
  EXPECT_TRUE(kpg_test::IsLowerHex32(Utf8(first_session)));

  ASSERT_TRUE(report.Init(L"pro2", L"3.2", L"pc", L"cha2", L"cd"));
  EXPECT_NE(first_session, report.session_id);
  EXPECT_EQ(L"cd", report.channel_desc);
  ASSERT_TRUE(report.Init(L"pro3", L"3.3", L"pc", L"cha3"));
  EXPECT_EQ(L"cd", report.channel_desc) << "an absent channel_desc keeps the earlier one";

  ASSERT_TRUE(report.WaitForMachineInfo(kWaitMs));
  EXPECT_TRUE(kpg_test::IsLowerHex32(Utf8(report.mid)));
  EXPECT_GE(report.tallo_mid.size(), 32u);
  EXPECT_NE(L"", report.os);
  EXPECT_NE(std::wstring::npos, report.sre.find(L'.'));
  EXPECT_NE(L"", report.sco);
  EXPECT_TRUE(report.bve == L"unknown" || report.bve.compare(0, 4, L"msie") == 0) << Utf8(report.bve);
}

TEST_F(ReportFlowTest, CachedMidIsReturnedAndSent) {
  const wchar_t kMidKey[] = L"SOFTWARE\\Varnel\\ksdata_report";
  kpg_test::SetRegistryString(HKEY_CURRENT_USER, kMidKey, L"mid", L"cached-mid-value");
  {
    TestReport report;
    EXPECT_EQ(L"cached-mid-value", report.GetMid());
    MakeReady(&report);
    report.Start();
    ASSERT_TRUE(endpoint.WaitFor("eid%3Dstartup", kWaitMs));
    EXPECT_EQ("cached-mid-value", Query::OfUrl(endpoint.Log()[0].request_line).Get("mid"));
    EXPECT_TRUE(report.StopSync());
  }
  kpg_test::DeleteRegistryTree(HKEY_CURRENT_USER, kMidKey);
}

TEST_F(ReportFlowTest, StartupThenEventsInOrder) {
  TestReport report;
  MakeReady(&report);
  report.Start();
  ASSERT_TRUE(report.PostEvent(L"alpha", L"first", 12ULL));
  ASSERT_TRUE(report.PostEvent(L"bravo", L"second", L"some content"));
  ASSERT_TRUE(report.PostEventOldFormat(L"charlie_act", L"pid3"));
  ASSERT_TRUE(endpoint.WaitFor("oact%3Dcharlie", kWaitMs));
  EXPECT_EQ((Strings{"startup", "alpha", "bravo", ""}), Eids());

  std::vector<Query> sent;
  for (const LoggedRequest& request : endpoint.Log()) {
    if (EidOf(request) != "heartbeat") sent.push_back(Query::OfUrl(request.request_line));
  }
  const Query& startup = sent[0];
  const Strings keys = startup.Keys();
  EXPECT_EQ((Strings{"act", "time", "key", "uid", "pro", "ati", "mid", "tallo_mid", "pas", "rso", "ive", "uve"}),
            Strings(keys.begin(), keys.begin() + 12));
  EXPECT_EQ("extra", keys.back());
  EXPECT_EQ("uid7", startup.Get("uid"));
  EXPECT_EQ("kpgtest", startup.Get("pro"));
  EXPECT_EQ(kpg_test::CryptMd5Hex("zhwebevent" + startup.Get("time") + "PlomeWixTrand"), startup.Get("key"));
  EXPECT_TRUE(kpg_test::IsLowerHex32(startup.Get("mid")));
  EXPECT_EQ("2.0.1", startup.Get("uve"));
  EXPECT_EQ("cha7", startup.Get("cha"));
  EXPECT_FALSE(startup.Has("dur"));
  EXPECT_TRUE(kpg_test::IsLowerHex32(startup.Extra().Get("session_id")));
  EXPECT_EQ("tl-cpp-2.2.4", startup.Extra().Get("sdk_ver"));
  EXPECT_FALSE(startup.Extra().Has("format"));

  EXPECT_EQ("12", sent[1].Get("dur"));
  EXPECT_EQ("1", sent[1].Extra().Get("format"));
  EXPECT_EQ("first", sent[1].Extra().Get("eid_desc"));
  EXPECT_EQ("some content", sent[2].Extra().Get("content"));
  EXPECT_FALSE(sent[2].Has("dur"));
  EXPECT_EQ("0", sent[3].Extra().Get("format"));
  EXPECT_EQ("pid3", sent[3].Get("pid"));

  EXPECT_TRUE(report.StopSync());
  ASSERT_TRUE(endpoint.WaitFor("eid%3Dendup", kWaitMs));
  EXPECT_EQ("endup", Eids().back());
  EXPECT_EQ(nullptr, GetModuleHandleW(L"KSLauncher.exe"));
  EXPECT_EQ(nullptr, GetModuleHandleW(L"conduit.dll"));
}

TEST_F(ReportFlowTest, EventsPostedBeforeInitSessionAndStartWaitForStartup) {
  TestReport report;
  ASSERT_TRUE(report.PostEvent(L"one", nullptr));
  ASSERT_TRUE(report.Init(L"kpgtest", L"2.0.1", L"pc", L"cha7"));
  ASSERT_TRUE(report.PostEvent(L"two", nullptr));
  ASSERT_TRUE(report.InitSession(L"pas7", L"uid7", L"rso7"));
  ASSERT_TRUE(report.PostEvent(L"three", nullptr));
  ASSERT_TRUE(report.WaitForMachineInfo(kWaitMs));
  EXPECT_TRUE(endpoint.Log().empty()) << "nothing is sent before Start";

  report.Start();
  ASSERT_TRUE(endpoint.WaitFor("eid%3Dthree", kWaitMs));
  EXPECT_EQ((Strings{"startup", "one", "two", "three"}), Eids());
  EXPECT_TRUE(report.StopSync());
}

TEST_F(ReportFlowTest, EndpointDownThenBackDeliversEveryEventOnceInOrderWithItsFirstStamp) {
  ASSERT_TRUE(endpoint.SetMode("drop"));
  TestReport report;
  MakeReady(&report);
  report.Start();
  const __time64_t posted_from = _time64(nullptr);
  for (const wchar_t* eid : {L"one", L"two", L"three"}) ASSERT_TRUE(report.PostEvent(eid, nullptr));
  const __time64_t posted_to = _time64(nullptr);

  // Let the client fail for a while, past the second the events were
  // stamped in, so a stamp renewed on a retry would show.
  ASSERT_TRUE(endpoint.WaitFor("eid%3Done", kWaitMs));
  ASSERT_TRUE(kpg_test::WaitUntil([&] { return _time64(nullptr) > posted_to; }, kWaitMs));
  ASSERT_TRUE(endpoint.WaitForCount(endpoint.Log().size() + 4, kWaitMs));
  EXPECT_TRUE(Eids("up").empty());
  ASSERT_TRUE(endpoint.SetMode("up"));

  // The start-up is retried on every pass before the queued event of that
  // pass, so it may come out first or right after "one".
  ASSERT_TRUE(kpg_test::WaitUntil([&] { return Eids("up").size() >= 4; }, kWaitMs));
  EXPECT_EQ((Strings{"one", "two", "three"}), Without(Eids("up"), "startup"));
  EXPECT_EQ(1u, CountOf(Eids("up"), "startup"));
  for (const LoggedRequest& request : endpoint.Log()) {
    const std::string eid = EidOf(request);
    if (request.mode != "up" || eid == "startup" || eid == "heartbeat") continue;
    const long long stamped = std::stoll(Query::OfUrl(request.request_line).Get("time"));
    EXPECT_GE(stamped, posted_from) << eid;
    EXPECT_LE(stamped, posted_to) << eid << " was stamped again";
  }
  EXPECT_TRUE(report.StopSync());
  ASSERT_TRUE(endpoint.WaitFor("eid%3Dendup", kWaitMs));
  EXPECT_EQ((Strings{"one", "two", "three", "endup"}), Without(Eids("up"), "startup"));
}

TEST_F(ReportFlowTest, FinalListWithoutASuccessfulStartup) {
  TestReport report;
  ASSERT_TRUE(report.Init(L"kpgtest", L"2.0.1", L"pc", L"cha7"));  // no session: nothing is sent while running
  ASSERT_TRUE(report.WaitForMachineInfo(kWaitMs));
  ASSERT_TRUE(report.PostEvent(L"older", nullptr));
  ASSERT_TRUE(report.PostEventOldFormat(L"newest_act", L"pid42"));
  report.Start();
  EXPECT_TRUE(report.StopSync());

  ASSERT_TRUE(endpoint.WaitFor("eid%3Dendup", kWaitMs));
  const auto log = endpoint.Log();
  ASSERT_EQ((Strings{"startup", "heartbeat", "", "endup"}), Eids("", true));
  const Query heartbeat = Query::OfUrl(log[1].request_line);
  const Query newest = Query::OfUrl(log[2].request_line);
  EXPECT_EQ("newest_act", newest.Extra().Get("oact"));
  EXPECT_EQ("pid42", newest.Get("pid"));
  EXPECT_FALSE(heartbeat.Has("pid"));
  EXPECT_FALSE(heartbeat.Extra().Has("format"));
  EXPECT_FALSE(heartbeat.Extra().Has("oact"));

  KPGDataReport::struct_post_data left;
  ASSERT_TRUE(report.PopQueue(left));
  EXPECT_EQ(L"older", left.eid) << "only the newest event goes with the final list";
}

TEST_F(ReportFlowTest, FinalListAfterAStartupIsTheEndAlone) {
  TestReport report;
  MakeReady(&report);
  const ULONGLONG started = GetTickCount64();
  report.Start();
  ASSERT_TRUE(endpoint.WaitFor("eid%3Dstartup", kWaitMs));
  EXPECT_TRUE(report.StopSync());
  const ULONGLONG stopped = GetTickCount64();
  ASSERT_TRUE(endpoint.WaitFor("eid%3Dendup", kWaitMs));

  EXPECT_EQ((Strings{"startup", "endup"}), Eids());
  EXPECT_EQ(1u, Count("startup"));
  EXPECT_LE(Count("heartbeat"), 1u);
  const Query end = Query::OfUrl(endpoint.Log().back().request_line);
  const unsigned long long dur = std::stoull(end.Get("dur"));
  EXPECT_GE(dur, 1u);
  EXPECT_LE(dur, stopped - started + 1000);
}

TEST_F(ReportFlowTest, StopSyncWithoutStartAndTwice) {
  TestReport report;
  const ULONGLONG before = GetTickCount64();
  EXPECT_TRUE(report.StopSync());
  EXPECT_TRUE(report.StopSync());
  EXPECT_LT(GetTickCount64() - before, 2000u) << "nothing to wait for";

  report.Start();  // without Init: nothing is ready, the final list still goes out
  EXPECT_TRUE(report.StopSync());
  EXPECT_TRUE(report.StopSync());
  ASSERT_TRUE(endpoint.WaitFor("eid%3Dendup", kWaitMs));
  EXPECT_EQ((Strings{"startup", "heartbeat", "endup"}), Eids("", true));
}

TEST_F(ReportFlowTest, EachStartSendsItsOwnStartup) {
  {
    TestReport report;
    MakeReady(&report);
    report.Start();
    ASSERT_TRUE(endpoint.WaitFor("eid%3Dstartup", kWaitMs));
    report.Stop();  // not waited for; the next Start waits for it instead
    report.Start();
    ASSERT_TRUE(kpg_test::WaitUntil([&] { return Count("startup") >= 2; }, kWaitMs));
    EXPECT_TRUE(report.StopSync());
    report.Start();
    ASSERT_TRUE(kpg_test::WaitUntil([&] { return Count("startup") >= 3; }, kWaitMs));
    report.Stop();
  }  // destroyed after Stop(): the destructor waits for that poster
  // Each run's end goes out from its own detached sender, so it may pass
  // the next run's start-up on the way.
  ASSERT_TRUE(kpg_test::WaitUntil([&] { return Count("endup") >= 3; }, kWaitMs));
  Strings eids = Eids();
  EXPECT_EQ("startup", eids.front());
  std::sort(eids.begin(), eids.end());
  EXPECT_EQ((Strings{"endup", "endup", "endup", "startup", "startup", "startup"}), eids);
}

// Thread counts are compared before any expectation is checked: a failed
// expectation makes GoogleTest start a watcher thread of its own.

// A server that takes every request and never answers: each request gives
// up after about 5 s, the poster goes on with its next attempt, and every
// thread of the client ends by itself.
TEST_F(ReportFlowTest, SilentEndpointLeavesNoThreadBehind) {
  TestReport report;
  MakeReady(&report);
  ASSERT_TRUE(report.PostData(endpoint.Url(L"/warm-up")));  // WinINet's own threads start here
  const int baseline = kpg_test::ThreadCount();
  ASSERT_TRUE(endpoint.SetMode("silent"));
  report.Start();
  ASSERT_TRUE(endpoint.WaitForCount(3, kWaitMs));  // the warm-up and two attempts of the poster
  // StopSync may find the poster inside an attempt that ends just past its
  // own 5 s wait; either way no thread may be left once the requests
  // (with the final list, when it went out) have given up.
  report.StopSync();
  const bool threads_ended = kpg_test::WaitUntil([&] { return kpg_test::ThreadCount() <= baseline; }, kWaitMs);

  EXPECT_TRUE(threads_ended) << "threads: " << kpg_test::ThreadCount() << ", before: " << baseline;
  const auto log = endpoint.Log();
  const long long gap = log[2].arrival_ms - log[1].arrival_ms;
  EXPECT_GE(gap, 4500) << "the first attempt did not wait for an answer";
  EXPECT_LT(gap, 20000) << "the first attempt did not give up after about 5 s";
}

// The final list meets a silent server: the detached sender gives up on
// each request after about 5 s and ends.
TEST_F(ReportFlowTest, FinalListToASilentEndpointEnds) {
  TestReport report;
  ASSERT_TRUE(report.Init(L"kpgtest", L"2.0.1", L"pc", L"cha7"));  // no session: only the final list is sent
  ASSERT_TRUE(report.WaitForMachineInfo(kWaitMs));
  ASSERT_TRUE(report.PostData(endpoint.Url(L"/warm-up")));
  const int baseline = kpg_test::ThreadCount();
  ASSERT_TRUE(endpoint.SetMode("silent"));
  report.Start();
  const bool stopped = report.StopSync();
  ASSERT_TRUE(endpoint.WaitFor("eid%3Dendup", kWaitMs));
  const bool threads_ended = kpg_test::WaitUntil([&] { return kpg_test::ThreadCount() <= baseline; }, kWaitMs);

  EXPECT_TRUE(threads_ended) << "threads: " << kpg_test::ThreadCount() << ", before: " << baseline;
  EXPECT_TRUE(stopped);
  EXPECT_EQ((Strings{"", "startup", "heartbeat", "endup"}), Eids("", true));
  const auto log = endpoint.Log();
  for (size_t i = 2; i < log.size(); ++i) {
    const long long gap = log[i].arrival_ms - log[i - 1].arrival_ms;
    EXPECT_GE(gap, 4500) << "request " << i - 1 << " did not wait for an answer";
    EXPECT_LT(gap, 20000) << "request " << i - 1 << " did not give up after about 5 s";
  }
}

}  // namespace
