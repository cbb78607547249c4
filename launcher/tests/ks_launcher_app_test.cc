// The launcher's decisions, one pass at a time inside the test process:
// client mutexes are held by a stand-in process, the history and the
// forwarding are seams, and a client that is started is the stand-in
// client of a scratch install.
#include "launcher/ks_launcher_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "install_tree.h"
#include "ks_test/utf8.h"
#include "launcher/client_presence.h"
#include "launcher/process_start.h"
#include "standin_control.h"

namespace ks {
namespace launcher {
namespace {

using ks_launcher_test::InstallTree;
using ks_launcher_test::kBoth;
using ks_launcher_test::kClient;
using ks_launcher_test::kUpdater;
using ks_launcher_test::MutexHolder;
using ks_launcher_test::RecordsOf;
using ks_launcher_test::StandinSignals;
using ks_launcher_test::UniqueName;
using Outcome = KSLauncherApp::Outcome;

// A history seam that always answers the configured uid and counts how often it is asked, so tests
// can check whether the launcher consulted it.
class FixedAutoLoginUser : public AutoLoginSource {
 public:
  std::wstring autoLoginUid() override {
    ++calls;
    return uid;
  }
  std::wstring uid;
  int calls = 0;
};

// One captured forwardCommand call: the endpoint it targeted and the parameters, held by value in
// the struct.
struct Forward {
  std::wstring endpoint;
  LaunchParams params;
};

// Stores forwards instead of delivering them, so a test can inspect what would have been sent
// without any client listening.
class RecordingForwarder : public CommandForwarder {
 public:
  void forwardCommand(const std::wstring& endpoint, const LaunchParams& params) override {
    forwards.push_back({endpoint, params});
  }
  std::vector<Forward> forwards;
};

std::vector<std::wstring>* g_debug_strings = nullptr;
// Passed as LauncherOptions::debug_output. A plain function pointer cannot capture state, hence
// the global sink, which RunLine points at a fixture's list only for the length of one pass.
void WINAPI CollectDebugString(const wchar_t* text) {
  if (g_debug_strings) g_debug_strings->push_back(text);
}

// The value after `key` among a client's arguments, or "(absent)".
std::wstring ArgAfter(const std::vector<std::wstring>& argv, const std::wstring& key) {
  // The loop stops one short of the end, so a key in last position with no value also reports
  // "(absent)". The first match wins.
  for (size_t i = 0; i + 1 < argv.size(); ++i)
    if (argv[i] == key) return argv[i + 1];
  return L"(absent)";
}

// One pass in a scratch install with a local client 1.0 and a partner
// channel of its own. The signals come after the tree: the stand-ins stop
// before the tree they run from is removed.
class LaunchFixture {
 public:
  // The oemid is unique to each fixture, so the launcher and client mutex names built from it
  // cannot collide with other tests or processes.
  LaunchFixture() : oemid(UniqueName(L"o")) {
    // APPDATA is redirected into the tree before any pass, so version lookups never reach the real
    // profile folder.
    tree.UseAppdata();
    // Version 1.0 is recorded under the cid's section, and both programs sit in app_dir().
    tree.AddLocal("1.0", kBoth);
  }

  // "launcher" names the launcher mutex, "" the partner's client mutex,
  // anything else the client mutex of that user.
  std::wstring MutexFor(const std::wstring& who) const {
    return who == L"launcher" ? LauncherMutexName(oemid) : ClientMutexName(oemid, who);
  }

  std::wstring CommandLine(const std::wstring& args) const {
    // Every line carries the same -scmd triple (g1, web, 1) plus this fixture's oemid and cid;
    // `args` follows them.
    return L"KSLauncher.exe -scmd g1 web 1 -oemid " + oemid + L" -cid " + tree.cid() + L" " + args;
  }

  LauncherOptions Options() const {
    LauncherOptions options;
    options.app_dir = tree.app_dir();
    options.debug_output = CollectDebugString;
    return options;
  }

  // One pass over `command_line`; the app still holds what it took.
  std::unique_ptr<KSLauncherApp> RunLine(const std::wstring& command_line,
                                         LauncherOptions options) {
    // history and forwarder are passed by address, so the fixture must outlive the app this
    // returns.
    auto app = std::make_unique<KSLauncherApp>(&history, &forwarder, std::move(options));
    // Set around run() only, so debug strings from this pass land in this fixture's list and in no
    // other.
    g_debug_strings = &debug_strings;
    app->run(command_line.c_str());
    g_debug_strings = nullptr;
    return app;
  }
  std::unique_ptr<KSLauncherApp> Run(const std::wstring& args) {
    return RunLine(CommandLine(args), Options());
  }
  // A pass of a launcher installed in `app_dir` instead of the tree's.
  std::unique_ptr<KSLauncherApp> RunFrom(const std::wstring& app_dir) {
    LauncherOptions options = Options();
    options.app_dir = app_dir;
    // No extra args, so the pass sees only the fixed -scmd, -oemid and -cid values.
    return RunLine(CommandLine(L""), options);
  }

  // The record of the one client the pass started; tracked so it is
  // stopped with the signals.
  ks_standin::Record StartedClient(const std::wstring& dir) {
    // Waits for the start signal first, and reads the records only after it.
    EXPECT_TRUE(signals.WaitClientStarted()) << "no client started";
    const std::vector<ks_standin::Record> records = RecordsOf(dir + L"kestro.exe");
    // More than one record would mean the pass started several clients from `dir`.
    EXPECT_EQ(1u, records.size());
    // An empty record keeps callers from indexing an empty vector; the failure has already been
    // reported above.
    if (records.empty()) return {};
    signals.Track(records[0].pid);
    return records[0];
  }

  InstallTree tree;
  StandinSignals signals;
  const std::wstring oemid;
  FixedAutoLoginUser history;
  RecordingForwarder forwarder;
  std::vector<std::wstring> debug_strings;
};

// One case of the launcher's decision: the mutexes held before the pass, the extra args and the
// history answer, followed by the expected outcome, forward target and started client.
struct DecisionRow {
  const char* what;
  std::vector<std::wstring> held;  // see LaunchFixture::MutexFor
  const wchar_t* args;
  const wchar_t* history_uid;
  Outcome outcome;
  const wchar_t* forward_uid;  // endpoint "kestro-" + oemid [+ "-" + this]; null: no forward
  const wchar_t* client_uid;   // the "-uid" the started client gets; null: none started
};

// Names the case in test listings.
void PrintTo(const DecisionRow& c, std::ostream* os) { *os << c.what; }

class DecisionTableTest : public testing::TestWithParam<DecisionRow> {};

TEST_P(DecisionTableTest, ForwardsOrStarts) {
  const DecisionRow& row = GetParam();
  LaunchFixture f;
  // A single holder owns all of a row's mutexes; a row with none creates no holder.
  std::vector<std::unique_ptr<MutexHolder>> holders;
  if (!row.held.empty()) {
    std::vector<std::wstring> names;
    for (const std::wstring& who : row.held) names.push_back(f.MutexFor(who));
    holders.push_back(std::make_unique<MutexHolder>(&f.signals, names));
  }

  // history_uid is never null in the table. An empty string means the history knows no user.
  f.history.uid = row.history_uid;
  // The app returned by Run is a temporary and is destroyed at the end of this statement, before
  // the checks below.
  EXPECT_EQ(row.outcome, f.Run(row.args)->outcome());
  const std::vector<Forward>& forwards = f.forwarder.forwards;

  if (row.forward_uid) {
    ASSERT_EQ(1u, forwards.size());
    EXPECT_EQ(ClientEndpointName(f.oemid, row.forward_uid), forwards[0].endpoint);
    // The forwarded parameters keep the fixture's oemid, whatever the decision was.
    EXPECT_EQ(f.oemid, forwards[0].params.get(L"-oemid"));
  } else {
    EXPECT_TRUE(forwards.empty());
  }

  if (row.client_uid) {
    // The client is looked for in app_dir() because the fixture installed only a local 1.0 there.
    const ks_standin::Record client = f.StartedClient(f.tree.app_dir());
    EXPECT_EQ(row.client_uid, ArgAfter(client.argv, L"-uid"));
    EXPECT_EQ(f.oemid, ArgAfter(client.argv, L"-oemid"));
    // Every row that starts a client expects exactly this single debug string, which comes from
    // the first start method (the test without the internal export gets start2).
    EXPECT_EQ(std::vector<std::wstring>{L"kestro:\t\tstart1"}, f.debug_strings);
    // A client start is expected to be followed by an updater start in the same pass.
    EXPECT_TRUE(f.signals.WaitUpdaterStarted());
  } else {
    // Guards the table itself: a row with no client uid must not expect kClientStarted.
    EXPECT_NE(Outcome::kClientStarted, row.outcome);
    // A pass that forwards, gives up or is suppressed writes no debug string and starts no client.
    EXPECT_TRUE(f.debug_strings.empty());
    EXPECT_FALSE(f.signals.ClientStartedNow());
  }
}

// clang-format off
const DecisionRow kDecisionRows[] = {
    {"another launcher of the channel is active: nothing", {L"launcher", L"12345"}, L"-uid 12345",
     L"", Outcome::kLauncherBusy, nullptr, nullptr},
    {"guest while the channel's client runs: forward without user", {L""}, L"-uid guest", L"",
     Outcome::kForwarded, L"", nullptr},
    {"guest while the channel's guest client runs too: still the channel", {L"", L"guest"},
     L"-uid guest", L"", Outcome::kForwarded, L"", nullptr},
    {"guest while only a guest client runs: forward as guest", {L"guest"}, L"-uid guest", L"",
     Outcome::kForwarded, L"guest", nullptr},
    {"the user's client runs: forward to it", {L"", L"12345"}, L"-uid 12345", L"",
     Outcome::kForwarded, L"12345", nullptr},
    {"the user's client runs: forward even with -create false", {L"12345"},
     L"-uid 12345 -create false", L"", Outcome::kForwarded, L"12345", nullptr},
    {"another user's client of the channel runs: start one for this user", {L"", L"999"},
     L"-uid 12345", L"", Outcome::kClientStarted, nullptr, L"12345"},
    {"no user and the channel's client runs: forward to the channel", {L""}, L"", L"",
     Outcome::kForwarded, L"", nullptr},
    {"no user and only a guest client runs: forward as guest, even with -create true", {L"guest"},
     L"-create true", L"", Outcome::kForwarded, L"guest", nullptr},
    {"no user and nothing runs: start with an empty user", {}, L"", L"", Outcome::kClientStarted,
     nullptr, L""},
    {"-create false and nothing runs: nothing", {}, L"-create false", L"", Outcome::kStartSuppressed,
     nullptr, nullptr},
    {"-create False is not false: start", {}, L"-create False", L"", Outcome::kClientStarted, nullptr,
     L""},
    {"-create FALSE is not false either: start", {}, L"-create FALSE -uid 12345", L"",
     Outcome::kClientStarted, nullptr, L"12345"},
    {"uid 0 takes the running client's user from the object directory and forwards", {L"12345"},
     L"-uid 0", L"", Outcome::kForwarded, L"12345", nullptr},
    {"uid 0 with nothing running becomes guest and starts", {}, L"-uid 0", L"",
     Outcome::kClientStarted, nullptr, L"guest"},
    {"uid 0 finding a guest client while the channel's runs: forward to the channel",
     {L"", L"guest"}, L"-uid 0", L"", Outcome::kForwarded, L"", nullptr},
    {"auto-login user whose client runs alone: start without user, whatever -create says",
     {L"777"}, L"-create false", L"777", Outcome::kClientStarted, nullptr, L""},
    {"auto-login user whose client runs beside the channel's: forward to the channel",
     {L"777", L""}, L"", L"777", Outcome::kForwarded, L"", nullptr},
    {"auto-login user whose client runs beside a guest one: forward as guest", {L"777", L"guest"},
     L"", L"777", Outcome::kForwarded, L"guest", nullptr},
    {"auto-login user with nothing running: start as that user", {}, L"", L"777",
     Outcome::kClientStarted, nullptr, L"777"},
    {"auto-login user with nothing running and -create false: nothing", {}, L"-create false",
     L"777", Outcome::kStartSuppressed, nullptr, nullptr},
    {"a user on the command line beats the history", {L"777"}, L"-uid 12345", L"777",
     Outcome::kClientStarted, nullptr, L"12345"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, DecisionTableTest, testing::ValuesIn(kDecisionRows),
                         [](const testing::TestParamInfo<DecisionRow>& info) {
                           // Rows are named by index, because their descriptions contain spaces
                           // and punctuation that gtest test names do not allow.
                           return "Row" + std::to_string(info.index);
                         });

TEST(KSLauncherAppTest, ForwardedLaunchCarriesTheScannedUserAndTheStamp) {
  LaunchFixture f;
  MutexHolder holder(&f.signals, {f.MutexFor(L"12345")});
  // The given "old" stamp must not survive: the forward carries a value of digits only, with no
  // leading zero.
  f.Run(L"-uid 0 -launcherstart old");
  ASSERT_EQ(1u, f.forwarder.forwards.size());
  const LaunchParams& sent = f.forwarder.forwards[0].params;
  // uid 0 is resolved to the user whose client mutex is held, and that user, not "0", is
  // forwarded.
  EXPECT_EQ(L"12345", sent.get(L"-uid"));
  const std::wstring stamp = sent.get(L"-launcherstart");
  ASSERT_FALSE(stamp.empty());
  EXPECT_EQ(std::wstring::npos, stamp.find_first_not_of(L"0123456789")) << ks_test::Utf8(stamp);
  EXPECT_NE(L'0', stamp[0]);
  EXPECT_EQ(0, f.history.calls) << "a user was given, the history is not read";
}

TEST(KSLauncherAppTest, HistoryIsAskedOnlyWithoutAUser) {
  LaunchFixture f;
  // With no -uid the history is asked exactly once, and its empty answer leaves uid_from_history
  // false.
  EXPECT_FALSE(f.Run(L"-create false")->uid_from_history());
  EXPECT_EQ(1, f.history.calls);
}

TEST(KSLauncherAppTest, LauncherMutexIsHeldForThePassAndReleasedAfter) {
  LaunchFixture f;
  {
    // The app stays alive for this scope, and the launcher mutex is observed held while it does,
    // even though -create false started nothing.
    const auto app = f.Run(L"-create false");
    EXPECT_TRUE(isClientRunning(LauncherMutexName(f.oemid)));
    // A second pass of the same channel meanwhile gives up.
    EXPECT_EQ(Outcome::kLauncherBusy, f.Run(L"")->outcome());
  }
  // Leaving the scope destroys the app, and the mutex no longer exists.
  EXPECT_FALSE(isClientRunning(LauncherMutexName(f.oemid)));
  // Neither the suppressed pass nor the busy one forwarded anything.
  EXPECT_TRUE(f.forwarder.forwards.empty());
}

TEST(KSLauncherAppTest, ClientSeesExactlyTheScmdString) {
  LaunchFixture f;
  // After command-line unquoting the -msg value is: say "hi". It must reach the client with its
  // quotes intact.
  const auto app = f.Run(L"-uid 12345 -msg \"say \\\"hi\\\"\"");
  ASSERT_EQ(Outcome::kClientStarted, app->outcome());
  const ks_standin::Record client = f.StartedClient(f.tree.app_dir());
  // The client's raw command line equals buildClientCommand exactly, so the launcher puts nothing
  // before or after it.
  EXPECT_EQ(app->params().buildClientCommand(), client.command_line);
  EXPECT_EQ(0u, client.command_line.find(L" \"-scmd\" \"g1\" \"web\" \"1\" \"-uid\" \"12345\""));
  EXPECT_EQ(L"say \"hi\"", ArgAfter(client.argv, L"-msg"));
  // The command string starts with a space, so the first argument, where a program name would
  // normally go, is empty.
  EXPECT_EQ(L"", client.argv[0]);
}

// A launch value from a web page cannot add arguments for the client or
// the updater.
TEST(KSLauncherAppTest, InjectedQuotesStayInsideTheirValue) {
  LaunchFixture f;
  // %22, %20 and %5C decode to a quote, a space and a backslash. The decoded -from must still
  // arrive as one argument, ending in a backslash.
  const auto app = f.RunLine(L"KSLauncher.exe -scmd g1 a%22%20-uid%20%22x%5C 1 -oemid " + f.oemid +
                                 L" -cid " + f.tree.cid(),
                             f.Options());
  ASSERT_EQ(Outcome::kClientStarted, app->outcome());
  const ks_standin::Record client = f.StartedClient(f.tree.app_dir());
  // -uid appears once, with an empty value: the injected -uid stays inside the -from value. After
  // the slots, the remaining keys follow in code-unit order.
  const std::vector<std::wstring> expected = {L"",
                                              L"-scmd",
                                              L"g1",
                                              L"a\" -uid \"x\\",
                                              L"1",
                                              L"-uid",
                                              L"",
                                              L"-cid",
                                              f.tree.cid(),
                                              L"-launcherstart",
                                              app->params().get(L"-launcherstart"),
                                              L"-oemid",
                                              f.oemid};
  EXPECT_EQ(expected, client.argv);

  ASSERT_TRUE(f.signals.WaitUpdaterStarted());
  const std::vector<ks_standin::Record> updater = RecordsOf(f.tree.app_dir() + L"kestroupdate.exe");
  ASSERT_EQ(1u, updater.size());
  // On the updater's line the decoded -from also arrives whole, as the single /from argument.
  const std::vector<std::wstring> updater_args = {
      L"",     L"/uid", L"1",     L"/oemid",        f.tree.cid(), L"/comver", L"kestro_update",
      L"/oid", f.oemid, L"/from", L"a\" -uid \"x\\"};
  EXPECT_EQ(updater_args, updater[0].argv);
}

TEST(KSLauncherAppTest, WithoutTheInternalExportTheClientStartsTheSecondWay) {
  LaunchFixture f;
  LauncherOptions options = f.Options();
  // A name that kernel32 does not export makes the launcher use its other start method, which
  // reports start2.
  options.create_process_export = "NoSuchExportInKernel32";
  const auto app = f.RunLine(f.CommandLine(L"-uid 5"), options);
  EXPECT_EQ(Outcome::kClientStarted, app->outcome());
  EXPECT_EQ(std::vector<std::wstring>{L"kestro:\t\tstart2"}, f.debug_strings);
  const ks_standin::Record client = f.StartedClient(f.tree.app_dir());
  // Both start methods give the client the same command string.
  EXPECT_EQ(app->params().buildClientCommand(), client.command_line);
  EXPECT_TRUE(f.signals.WaitUpdaterStarted());
}

TEST(KSLauncherAppTest, UpdaterComesFromTheLauncherFolderWhenTheClientFolderHasNone) {
  LaunchFixture f;
  // The downloaded 2.0 folder has only a client. The launch.ini names it, and the pass picks it
  // over the local 1.0.
  f.tree.AddDownloaded("2.0", kClient);
  EXPECT_EQ(f.tree.downloaded_dir(L"2.0"), f.Run(L"-uid 12345")->versions().client_dir);
  f.StartedClient(f.tree.downloaded_dir(L"2.0"));
  ASSERT_TRUE(f.signals.WaitUpdaterStarted());
  // With no updater in the 2.0 folder, the updater started is the one in the launcher's app_dir().
  const std::vector<ks_standin::Record> updater = RecordsOf(f.tree.app_dir() + L"kestroupdate.exe");
  ASSERT_EQ(1u, updater.size());
  // -from web turns into /from web, and /uid carries the given 12345.
  EXPECT_EQ(LR"( "/uid" "12345" "/oemid" ")" + f.tree.cid() +
                LR"(" "/comver" "kestro_update" "/oid" ")" + f.oemid + LR"(" "/from" "web")",
            updater[0].command_line);
}

TEST(KSLauncherAppTest, NoClientAnywhereStartsNothing) {
  // Declared before the fixture, so it outlives the fixture's signals.
  InstallTree bare;
  LaunchFixture f;
  // bare holds only an updater. APPDATA points at f's tree, whose version folder has no download,
  // so no client can be found.
  bare.AddLocal("1.0", kUpdater);
  EXPECT_EQ(Outcome::kClientStartFailed, f.RunFrom(bare.app_dir())->outcome());
  EXPECT_TRUE(f.debug_strings.empty());
  EXPECT_TRUE(RecordsOf(bare.app_dir() + L"kestroupdate.exe").empty())
      << "no updater without a client";
}

TEST(KSLauncherAppTest, MissingUpdaterLeavesTheClientRunning) {
  InstallTree bare;  // outlives the fixture's signals, which stop its client
  LaunchFixture f;
  bare.AddLocal("1.0", kClient);
  // Only a client is installed. The pass still reports a started client even though no updater
  // exists.
  EXPECT_EQ(Outcome::kClientStarted, f.RunFrom(bare.app_dir())->outcome());
  f.StartedClient(bare.app_dir());
}

TEST(KSLauncherAppTest, CommandTooLongForACommandLineStartsNothing) {
  LaunchFixture f;
  // The padding alone is kCommandBufferChars characters, so with the -scmd prefix the built
  // command cannot fit and no client is started.
  EXPECT_EQ(Outcome::kClientStartFailed,
            f.Run(L"-pad " + std::wstring(kCommandBufferChars, L'x'))->outcome());
  EXPECT_FALSE(f.signals.ClientStartedNow());
}

// Generated command lines, broken ones included: every pass ends in one
// decision, forwards at most once and to the channel of its "-oemid", and
// leaves the defaults in place. No client is installed, so a start fails
// quietly.
TEST(KSLauncherAppTest, GeneratedCommandLinesEndInOneDecision) {
  // Nothing is installed in this tree, so no started program needs stopping before the tree is
  // removed.
  StandinSignals signals;
  InstallTree tree;
  tree.UseAppdata();
  const std::wstring oemid = UniqueName(L"o");
  // The tokens mix valid keys, case variants, quotes, backslashes, percent escapes and non-ASCII
  // text, so malformed lines are common.
  const std::vector<std::wstring> tokens = {L"-scmd",     L"-SCMD",
                                            L"-uid",      L"0",
                                            L"guest",     L"12345",
                                            L"-create",   L"false",
                                            L"False",     L"-msg",
                                            L"-cid",      tree.cid(),
                                            L"-oemid",    oemid,
                                            L"-from",     L"\"",
                                            L"\\",        L"\\\"",
                                            L"%22",       L"%",
                                            L"%E4%B8%AD", L"\u00E9\u4E2D",
                                            L"a b",       L"\t",
                                            L"\"\"",      L"-launcherstart",
                                            L"x"};
  // A fixed seed makes the 400 rounds identical on every run, so a failing round number can be
  // reproduced.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<size_t> pick(0, tokens.size() - 1);
  std::uniform_int_distribution<int> count(0, 16);
  for (int round = 0; round < 400; ++round) {
    std::wstring line = L"KSLauncher.exe";
    // One time in four a token is glued to the previous one with no space; for example, -uid
    // followed by 0 becomes -uid0.
    for (int n = count(rng); n > 0; --n) line += (rng() % 4 ? L" " : L"") + tokens[pick(rng)];
    FixedAutoLoginUser history;
    // About half the rounds simulate an auto-login user.
    history.uid = rng() % 2 ? L"" : L"777";
    RecordingForwarder forwarder;
    LauncherOptions options;
    options.app_dir = tree.app_dir();
    // Lines without -oemid fall back to this test's oemid, so every channel used here is private
    // to this test.
    options.last_oem_id = [&] { return oemid; };
    KSLauncherApp app(&history, &forwarder, options);
    app.run(line.c_str());

    const std::string context = "round " + std::to_string(round);
    const Outcome outcome = app.outcome();
    // kClientStarted is excluded because app_dir holds no client.
    EXPECT_TRUE(outcome == Outcome::kForwarded || outcome == Outcome::kClientStartFailed ||
                outcome == Outcome::kStartSuppressed || outcome == Outcome::kLauncherBusy)
        << context;
    // A forward happens exactly when the outcome says so, and never more than once.
    EXPECT_EQ(outcome == Outcome::kForwarded ? 1u : 0u, forwarder.forwards.size()) << context;
    if (!forwarder.forwards.empty()) {
      // The endpoint must begin with the prefix built from the oemid the pass ended up with.
      EXPECT_EQ(0u, forwarder.forwards[0].endpoint.find(L"kestro-" + app.params().get(L"-oemid")))
          << context;
    }
    // Defaults fill -gameid, -cid and -oemid whatever the line contained.
    EXPECT_FALSE(app.params().get(L"-gameid").empty()) << context;
    EXPECT_FALSE(app.params().get(L"-cid").empty()) << context;
    EXPECT_FALSE(app.params().get(L"-oemid").empty()) << context;
    // An empty value also passes, because find_first_not_of finds nothing in an empty string.
    EXPECT_EQ(std::wstring::npos,
              app.params().get(L"-launcherstart").find_first_not_of(L"0123456789"))
        << context;
  }
}

}  // namespace
}  // namespace launcher
}  // namespace ks
