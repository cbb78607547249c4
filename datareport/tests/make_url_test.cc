// The statistics request URL built by KPGDataReport::MakeUrl.
#include <gtest/gtest.h>

#include "report_test_support.h"
#include "test_report.h"

namespace {

using kpg_test::Query;
using kpg_test::TestReport;
using kpg_test::Utf8;
using Record = KPGDataReport::struct_post_data;
using Keys = std::vector<std::string>;

// Each test starts from a report whose strings are all set and an event record whose fields are
// all set, then clears or changes only the fields it checks.
class MakeUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableW(L"KPG_DATAREPORT_HOST", L"stats.test:8080");
    // Every report string set, as after Init, InitSessionWithPid and the
    // machine-information task.
    r.pro = L"pro1";
    r.mid = L"mid1";
    r.tallo_mid = L"tallo1";
    r.ive = L"1.0";
    r.uve = L"1.0";
    r.os = L"Windows7";
    r.bve = L"msie8.0";
    r.sre = L"1024.768";
    r.sco = L"32";
    r.lla = L"zh_cn";
    r.dty = L"pc";
    r.cha = L"cha1";
    r.channel_desc = L"cd";
    r.sdk_ver = L"tl-cpp-2.2.4";
    r.machine = L"pc";
    r.session_id = L"sid";
    r.uid = L"uid1";
    r.pas = L"pas1";
    r.rso = L"rso1";
    r.rso_desc = L"rd";
    r.ref = L"ref1";
    r.ref_desc = L"refd";
    r.gam = L"gam1";
    r.gse = L"gse1";
    r.mpassport = L"mp";
    r.trace_id = L"tr";
    r.extra_query = L"q=1&w=2";
    r.pid = L"spid";
    // time, key and ati are set by hand here and come out unchanged in the URL, e.g.
    // time=1700000000.
    e.time = L"1700000000";
    e.key = L"k1";
    e.ati = L"20231114221320";
    e.dur = 5;
    e.eid = L"play";
    e.eid_desc = L"ed";
    e.content = L"c";
    e.oact = L"oa";
    e.format = L"1";
  }
  void TearDown() override { SetEnvironmentVariableW(L"KPG_DATAREPORT_HOST", nullptr); }

  std::string Url() { return Utf8(r.MakeUrl(e)); }
  Query Main() { return Query::OfUrl(Url()); }

  TestReport r;
  Record e;
};

TEST_F(MakeUrlTest, FullRequest) {
  const std::string url = Url();
  // In the main part, act comes first and extra comes last, and values are written raw, without
  // escaping.
  const std::string main =
      "http://stats.test:8080/c.gif?act=zhwebevent&time=1700000000&key=k1&uid=uid1&pro=pro1&dur=5"
      "&ati=20231114221320&mid=mid1&tallo_mid=tallo1&pas=pas1&rso=rso1&ive=1.0&uve=1.0&ref=ref1&pid=spid"
      "&os=Windows7&bve=msie8.0&sre=1024.768&sco=32&lla=zh_cn&cha=cha1&gam=gam1&gse=gse1&extra=";
  ASSERT_EQ(main, url.substr(0, main.size()));
  // Everything after extra= is a second query, escaped as a whole: only letters, digits, '.' and
  // '%' may remain, so '&', '=', '-' and '_' all turn into % escapes.
  const std::string escaped = url.substr(main.size());
  EXPECT_EQ(std::string::npos,
            escaped.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.%"));
  // Decoded, extra holds the session fields, then extra_query pasted in as given ("q=1&w=2" adds
  // two pairs), then format and oact, then the event fields.
  EXPECT_EQ(
      "session_id=sid&dty=pc&channel_desc=cd&ref_desc=refd&rso_desc=rd&sdk_ver=tl-cpp-2.2.4&machine=pc"
      "&mpassport=mp&trace_id=tr&q=1&w=2&format=1&oact=oa&eid=play&eid_desc=ed&content=c",
      kpg_test::PercentDecode(escaped));
}

TEST_F(MakeUrlTest, EmptyValuesOfAlwaysParametersStayInPlace) {
  // With every optional string empty, eleven keys remain: uid, pas, rso, mid and tallo_mid are
  // written even when empty, while ive through gse, and dur at 0, drop out.
  r.uid = r.pas = r.rso = r.mid = r.tallo_mid = L"";
  r.ive = r.uve = r.ref = r.pid = r.os = r.bve = r.sre = r.sco = r.lla = r.cha = r.gam = r.gse = L"";
  e.dur = 0;
  const Query q = Main();
  EXPECT_EQ((Keys{"act", "time", "key", "uid", "pro", "ati", "mid", "tallo_mid", "pas", "rso", "extra"}), q.Keys());
  EXPECT_EQ("", q.Get("uid"));
  EXPECT_EQ("", q.Get("rso"));
}

TEST_F(MakeUrlTest, DurationOnlyWhenNotZero) {
  const struct {
    unsigned long long dur;
    const char* text;
  } kCases[] = {{0, nullptr}, {1, "1"}, {18446744073709551615ULL, "18446744073709551615"}};
  for (const auto& c : kCases) {
    e.dur = c.dur;
    const Query q = Main();
    EXPECT_EQ(c.text != nullptr, q.Has("dur")) << c.dur;
    if (c.text) {
      EXPECT_EQ(c.text, q.Get("dur"));
      // act, time, key, uid and pro come first, so dur sits at index 5.
      EXPECT_EQ("dur", q.Keys()[5]);  // after pro, before ati
    }
  }
}

TEST_F(MakeUrlTest, EventPidWinsOverSessionPid) {
  const struct {
    const wchar_t* event_pid;
    const wchar_t* session_pid;
    const char* sent;  // null: no "pid="
  } kCases[] = {{L"ev", L"se", "ev"}, {L"", L"se", "se"}, {L"ev", L"", "ev"}, {L"", L"", nullptr}};
  for (const auto& c : kCases) {
    e.pid = c.event_pid;
    r.pid = c.session_pid;
    const Query q = Main();
    EXPECT_EQ(c.sent != nullptr, q.Has("pid"));
    if (c.sent) {
      EXPECT_EQ(c.sent, q.Get("pid"));
    }
  }
}

TEST_F(MakeUrlTest, SessionTypeGameOnlyForExactlyGas) {
  const struct {
    const wchar_t* dty;
    bool game;
  } kCases[] = {{L"gas", true}, {L"GAS", false}, {L"gas ", false}, {L"gasx", false}, {L"pc", false}};
  for (const auto& c : kCases) {
    r.dty = c.dty;
    const Keys keys = Main().Extra().Keys();
    // session_id is the first extra key and dty the second, so session_type, when present, comes
    // right after dty.
    const bool game = keys.size() > 2 && keys[2] == "session_type";
    EXPECT_EQ(c.game, game) << Utf8(c.dty);
    EXPECT_EQ("dty", keys[1]);
    if (c.game) {
      EXPECT_EQ("game", Main().Extra().Get("session_type"));
    }
  }
}

TEST_F(MakeUrlTest, ParamsSortedByKeyWithEmptyOnesLeftOut) {
  // Params are sorted by byte value, so "Alpha" comes before "alpha", and an entry with an empty
  // key or an empty value is dropped.
  e.params = {{L"zeta", L"1"}, {L"Alpha", L"2"}, {L"alpha", L"3"}, {L"", L"no key"}, {L"empty", L""}, {L"b_c", L"4"}};
  const Query extra = Main().Extra();
  const Keys keys = extra.Keys();
  const Keys tail(keys.end() - 4, keys.end());
  EXPECT_EQ((Keys{"Alpha", "alpha", "b_c", "zeta"}), tail);
  EXPECT_FALSE(extra.Has("empty"));
  // content comes right before the four kept params, so params go at the very end of extra.
  EXPECT_EQ("content", keys[keys.size() - 5]);
}

TEST_F(MakeUrlTest, OnlyExtraIsEscaped) {
  // The space and '&' are sent raw in the main part, because there only extra is escaped.
  r.uid = L"a b&c";
  // U+4E2D is escaped as its UTF-8 bytes %E4%B8%AD, '-' and '_' become %2D and %5F, and '.' stays
  // as it is.
  e.content = L"\x4e2d-_.";
  const std::string url = Url();
  EXPECT_NE(std::string::npos, url.find("&uid=a b&c&pro=")) << url;
  EXPECT_NE(std::string::npos, url.find("content%3D%E4%B8%AD%2D%5F.")) << url;
}

TEST_F(MakeUrlTest, OwnEventsCarryNoEventFields) {
  // A default record has no pid, format or oact, and empty ones are left out of extra, so the URL
  // gets the session pid but carries dur.
  Record heartbeat;
  heartbeat.eid = L"heartbeat";
  heartbeat.dur = 300001;
  const Query q = Query::OfUrl(Utf8(r.MakeUrl(heartbeat)));
  EXPECT_EQ("spid", q.Get("pid"));  // the session pid
  const Query extra = q.Extra();
  EXPECT_FALSE(extra.Has("format"));
  EXPECT_FALSE(extra.Has("oact"));
  EXPECT_EQ("heartbeat", extra.Get("eid"));
  EXPECT_EQ("300001", q.Get("dur"));
}

}  // namespace
