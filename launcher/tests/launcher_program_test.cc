// KSLauncher.exe as a player's click starts it: a copy in a scratch install
// with the stand-in client and updater, run under a debugger that collects
// its debug strings (its only output).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/ks_json_object.h"
#include "debug_capture.h"
#include "install_tree.h"
#include "ks_test/child_process.h"
#include "ks_test/utf8.h"
#include "launcher/client_presence.h"
#include "standin_control.h"

namespace {

using ks_launcher_test::InstallTree;
using ks_launcher_test::kBoth;
using ks_launcher_test::kStandinWaitMs;
using ks_launcher_test::MutexHolder;
using ks_launcher_test::ProcessesRunning;
using ks_launcher_test::RecordsOf;
using ks_launcher_test::StandinSignals;
using ks_launcher_test::UniqueName;
using ks_test::Utf8;

// A clean exit: ended in time, no unhandled exception, exit code 0.
void ExpectCleanExit(const ks_debug::CapturedRun& run, const std::string& what) {
  EXPECT_TRUE(run.started) << what;
  EXPECT_TRUE(run.finished) << what;
  EXPECT_EQ(0u, run.crash_code) << what;
  EXPECT_EQ(0u, run.exit_code) << what;
}

std::wstring ArgAfter(const std::vector<std::wstring>& argv, const std::wstring& key) {
  const auto it = std::find(argv.begin(), argv.end(), key);
  return it == argv.end() || it + 1 == argv.end() ? L"(absent)" : *(it + 1);
}

// Waits for `count` messages to reach stand-in clients of `signals`, then
// reads those recorded beside `exe`.
std::vector<ks_standin::MessageRecord> WaitForMessages(StandinSignals* signals, const std::wstring& exe,
                                                       size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!signals->WaitMessageReceived()) {
      ADD_FAILURE() << "only " << i << " of " << count << " messages arrived";
      break;
    }
  }
  return ks_launcher_test::MessagesOf(exe);
}

// Ends every stand-in client whose record is beside `exe` when the signals
// are stopped.
void TrackClients(StandinSignals* signals, const std::wstring& exe) {
  for (const ks_standin::Record& record : RecordsOf(exe)) signals->Track(record.pid);
}

// A scratch install with KSLauncher.exe, APPDATA pointed at it and a
// partner channel (oemid) of the test's own. The signals are declared after
// the tree so that the stand-ins are stopped before the tree, with the
// programs they run from, is removed.
class LauncherProgramTest : public testing::Test {
 protected:
  LauncherProgramTest() : oemid(UniqueName(L"o")) {
    tree.UseAppdata();
    tree.AddLauncher();
  }

  // " -cid <the tree's cid> -oemid <the test's oemid>".
  std::wstring Channel() const { return L" -cid " + tree.cid() + L" -oemid " + oemid; }

  // Runs the tree's launcher with `args` under the debug-output capture.
  ks_debug::CapturedRun Run(const std::wstring& args) const {
    return ks_debug::RunCapturingDebugOutput(tree.LauncherCommand(args), kStandinWaitMs);
  }

  // A client started by a first launch, for the forwarding tests: the
  // install's local copy serves the test's partner channel for the user of
  // `uid_args`.
  void StartClient(const std::wstring& uid_args) {
    ExpectCleanExit(Run(L"-scmd g1 web 1 " + uid_args + Channel()), "first launch");
    ASSERT_TRUE(signals.WaitClientStarted());
    TrackClients(&signals, tree.app_dir() + L"kestro.exe");
  }

  InstallTree tree;
  StandinSignals signals;
  const std::wstring oemid;
};

TEST_F(LauncherProgramTest, StartsTheNewestClientAndTheUpdaterThenForwardsTheNextLaunch) {
  tree.AddLocal("4.1.0.12", kBoth);
  tree.AddDownloaded("4.1.0.13", kBoth);
  tree.AddRecorded("4.1.0.11", kBoth);
  const std::wstring client_dir = tree.downloaded_dir(L"4.1.0.13");

  const ks_debug::CapturedRun first =
      Run(L"-scmd g1 https%3A%2F%2Fgames.example%2Fplay%3Fid%3D7%26ref%3Dhome 1 -uid 12345" +
          Channel());
  ExpectCleanExit(first, "first launch");
  EXPECT_EQ(std::vector<std::string>{"kestro:\t\tstart1"}, first.debug_strings);

  ASSERT_TRUE(signals.WaitClientStarted());
  TrackClients(&signals, client_dir + L"kestro.exe");
  const std::vector<ks_standin::Record> clients = RecordsOf(client_dir + L"kestro.exe");
  ASSERT_EQ(1u, clients.size());
  const std::wstring stamp = ArgAfter(clients[0].argv, L"-launcherstart");
  EXPECT_EQ(
      L" \"-scmd\" \"g1\" \"https://games.example/play?id=7&ref=home\" \"1\" \"-uid\" \"12345\" "
      L"\"-cid\" \"" +
          tree.cid() + L"\" \"-launcherstart\" \"" + stamp + L"\" \"-oemid\" \"" + oemid + L"\"",
      clients[0].command_line);
  EXPECT_EQ((std::vector<std::wstring>{L"Global\\kestro-" + oemid,
                                       L"Global\\kestro-" + oemid + L"-12345"}),
            clients[0].holds);

  ASSERT_TRUE(signals.WaitUpdaterStarted());
  const std::vector<ks_standin::Record> updaters = RecordsOf(client_dir + L"kestroupdate.exe");
  ASSERT_EQ(1u, updaters.size());
  EXPECT_EQ(L" \"/uid\" \"12345\" \"/oemid\" \"" + tree.cid() +
                L"\" \"/comver\" \"kestro_update\" \"/oid\" \"" + oemid +
                L"\" \"/from\" \"https://games.example/play?id=7&ref=home\"",
            updaters[0].command_line);
  EXPECT_TRUE(RecordsOf(tree.app_dir() + L"kestro.exe").empty());
  EXPECT_TRUE(RecordsOf(tree.recorded_dir() + L"kestro.exe").empty());

  // The same user and channel again: the running client gets the launch
  // command over its service, "content" first, with a line feed and one
  // zero byte after the JSON text.
  const ks_debug::CapturedRun second = Run(L"-scmd g2 web 0 -uid 12345" + Channel());
  ExpectCleanExit(second, "second launch");
  EXPECT_TRUE(second.debug_strings.empty());
  const std::vector<ks_standin::MessageRecord> messages =
      WaitForMessages(&signals, client_dir + L"kestro.exe", 1);
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(L"kestro-" + oemid + L"-12345", messages[0].service);
  const std::string& bytes = messages[0].bytes;
  const std::string tail = ",\"message_id\":131073}\n" + std::string(1, '\0');
  EXPECT_EQ(0u, bytes.find("{\"content\":\" \\\"-scmd\\\" \\\"g2\\\" \\\"web\\\" \\\"0\\\" "
                           "\\\"-uid\\\" \\\"12345\\\"")) << bytes;
  ASSERT_GT(bytes.size(), tail.size());
  EXPECT_EQ(tail, bytes.substr(bytes.size() - tail.size())) << bytes;
  ks::base::KSJsonObject command;
  ASSERT_TRUE(command.jsonParse(bytes.c_str()));
  EXPECT_EQ(131073, command["message_id"].toInt());
  const std::string content = command["content"].toStringA();
  EXPECT_EQ(0u, content.find(" \"-scmd\" \"g2\" \"web\" \"0\" \"-uid\" \"12345\" \"-cid\" \"" +
                             Utf8(tree.cid()) + "\" \"-launcherstart\" \""))
      << content;
  EXPECT_EQ(1u, RecordsOf(client_dir + L"kestro.exe").size()) << "no second client";
}

TEST_F(LauncherProgramTest, GivesUpWhileAnotherLauncherOfTheChannelRuns) {
  tree.AddLocal("1.0", kBoth);
  MutexHolder holder(&signals, {ks::launcher::LauncherMutexName(oemid)});

  const ks_debug::CapturedRun run = Run(L"-scmd g1 web 1" + Channel());
  ExpectCleanExit(run, "busy");
  EXPECT_TRUE(run.debug_strings.empty());
  EXPECT_TRUE(RecordsOf(tree.app_dir() + L"kestro.exe").empty());
}

TEST_F(LauncherProgramTest, CreateFalseStartsNothing) {
  tree.AddLocal("1.0", kBoth);
  const ks_debug::CapturedRun run = Run(L"-scmd g1 web 1 -create false" + Channel());
  ExpectCleanExit(run, "-create false");
  EXPECT_TRUE(run.debug_strings.empty());
  EXPECT_TRUE(RecordsOf(tree.app_dir() + L"kestro.exe").empty());
}

// Several launchers of one channel that start while another launcher's
// pass is under way give up without forwarding or starting anything, and a
// launcher of another channel is not held back. The first launcher is held
// in the middle of its pass, just after creating its client, by the
// debugger that receives its "start1" string; the others start together
// meanwhile.
TEST_F(LauncherProgramTest, LaunchersDuringAPassGiveUpOtherChannelsDoNot) {
  tree.AddLocal("1.0", kBoth);
  InstallTree other_channel;
  other_channel.AddLauncher();
  other_channel.AddLocal("1.0", kBoth);
  const std::wstring other_oemid = UniqueName(L"o");

  std::vector<std::wstring> meanwhile;
  for (int i = 0; i < 3; ++i)
    meanwhile.push_back(
        tree.LauncherCommand(L"-scmd g" + std::to_wstring(i) + L" web 1 -uid 12345" + Channel()));
  meanwhile.push_back(other_channel.LauncherCommand(
      L"-scmd g9 web 1 -uid 12345 -cid " + other_channel.cid() + L" -oemid " + other_oemid));
  std::vector<ks_debug::CapturedRun> runs(meanwhile.size());
  bool held = false;

  const ks_debug::CapturedRun first = ks_debug::RunCapturingDebugOutput(
      tree.LauncherCommand(L"-scmd g1 web 1 -uid 12345" + Channel()),
      kStandinWaitMs, [&](const std::string& text) {
        if (text != "kestro:\t\tstart1" || held) return;
        held = true;  // the first launcher stays frozen until this returns
        std::vector<std::thread> threads;
        for (size_t i = 0; i < meanwhile.size(); ++i)
          threads.emplace_back([&, i] {
            runs[i] = ks_debug::RunCapturingDebugOutput(meanwhile[i], kStandinWaitMs);
          });
        for (std::thread& thread : threads) thread.join();
      });
  ExpectCleanExit(first, "first launcher");
  EXPECT_TRUE(held);
  for (size_t i = 0; i < 3; ++i) {
    ExpectCleanExit(runs[i], "same channel " + std::to_string(i));
    EXPECT_TRUE(runs[i].debug_strings.empty()) << "neither forwards nor starts";
  }
  ExpectCleanExit(runs[3], "other channel");
  EXPECT_EQ(std::vector<std::string>{"kestro:\t\tstart1"}, runs[3].debug_strings);

  // Every client a launcher created exists by now; they run until stopped.
  const std::vector<DWORD> clients = ProcessesRunning(tree.app_dir() + L"kestro.exe");
  const std::vector<DWORD> other_clients =
      ProcessesRunning(other_channel.app_dir() + L"kestro.exe");
  for (DWORD pid : clients) signals.Track(pid);
  for (DWORD pid : other_clients) signals.Track(pid);
  EXPECT_EQ(1u, clients.size());
  EXPECT_EQ(1u, other_clients.size());
  signals.StopAll();  // before the other channel's tree goes
}

// Launchers started together for one channel and user: exactly one client
// comes up. Those that find the launcher mutex taken give up; those that
// come after the first pass see the new client, because the first launcher
// keeps its mutex until the client holds the name they probe, and forward
// to it.
TEST_F(LauncherProgramTest, LaunchersStartedTogetherStartOneClient) {
  tree.AddLocal("1.0", kBoth);

  constexpr size_t kLaunchers = 6;
  std::vector<ks_debug::CapturedRun> runs(kLaunchers);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < kLaunchers; ++i)
    threads.emplace_back([&, i] {
      runs[i] = Run(L"-scmd g" + std::to_wstring(i) + L" web 1 -uid 12345" + Channel());
    });
  for (std::thread& thread : threads) thread.join();

  size_t started = 0;
  for (size_t i = 0; i < kLaunchers; ++i) {
    ExpectCleanExit(runs[i], "launcher " + std::to_string(i));
    for (const std::string& text : runs[i].debug_strings) {
      EXPECT_EQ("kestro:\t\tstart1", text);
      started += text == "kestro:\t\tstart1";
    }
  }
  EXPECT_EQ(1u, started);
  const std::vector<DWORD> clients = ProcessesRunning(tree.app_dir() + L"kestro.exe");
  for (DWORD pid : clients) signals.Track(pid);
  EXPECT_EQ(1u, clients.size());
}

// The hand-over step by step, with a client that is slow to show itself:
// while it has not taken its mutexes, its launcher keeps the launcher mutex,
// so the next launcher gives up instead of starting a second client; once
// the client is up, the launcher after that forwards to it. With another
// user's client of the channel running, the partner name exists from the
// start, so only the user's own name may end the hand-over.
class LauncherHandOverTest : public LauncherProgramTest,
                             public testing::WithParamInterface<bool> {};

TEST_P(LauncherHandOverTest, NextLauncherNeverStartsASecondClient) {
  const bool other_user_runs = GetParam();
  tree.AddLocal("1.0", kBoth);
  std::unique_ptr<MutexHolder> other_user;
  if (other_user_runs)
    other_user.reset(new MutexHolder(&signals, {ks::launcher::ClientMutexName(oemid, L""),
                                                ks::launcher::ClientMutexName(oemid, L"777")}));
  const std::wstring args = L" web 1 -uid 12345" + Channel();

  signals.CloseClientGate();
  ks_debug::CapturedRun first;
  std::thread first_thread([&] { first = Run(L"-scmd g1" + args); });
  ASSERT_TRUE(signals.WaitClientAtGate()) << "the first launcher started no client";

  const ks_debug::CapturedRun second = Run(L"-scmd g2" + args);
  ExpectCleanExit(second, "second launcher");
  EXPECT_TRUE(second.debug_strings.empty()) << "gives up while the client is not up yet";

  signals.OpenClientGate();
  first_thread.join();
  ExpectCleanExit(first, "first launcher");
  EXPECT_EQ(std::vector<std::string>{"kestro:\t\tstart1"}, first.debug_strings);

  const ks_debug::CapturedRun third = Run(L"-scmd g3" + args);
  ExpectCleanExit(third, "third launcher");
  EXPECT_TRUE(third.debug_strings.empty()) << "forwards, starts nothing";
  EXPECT_TRUE(signals.WaitMessageReceived()) << "the client got the third launch";

  const std::vector<DWORD> clients = ProcessesRunning(tree.app_dir() + L"kestro.exe");
  for (DWORD pid : clients) signals.Track(pid);
  EXPECT_EQ(1u, clients.size());
}

INSTANTIATE_TEST_SUITE_P(Alone, LauncherHandOverTest, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(BesideAnotherUsersClient, LauncherHandOverTest, ::testing::Values(true));

// Inputs a click can carry, however broken: each run ends cleanly with exit
// code 0 and no unhandled exception. Lines without "-oemid" use the
// prefix's registry and the fixed names of partner channel "0", hence the
// resource lock of this test.
TEST_F(LauncherProgramTest, BadInputEndsCleanly) {
  tree.AddLocal("1.0", kBoth);
  const std::wstring channel = Channel();
  const std::vector<std::wstring> lines = {
      L"",
      L"-scmd",
      L"-scmd g1 web 1 -uid" + channel,
      L"-scmd g1 web 1 -uid 5 -cid",
      L"-scmd \"g1 web 1 -uid 5" + channel,
      L"\"-scmd g1\" web\" 1\\\" -uid \\\\\"" + channel,
      L"-scmd \u4E2D\u6587 \u00E9t\u00E9%E4%B8%AD \U0001F600 -uid \u00E9" + channel,
      L"-scmd g1 %%%zz%4 1 -msg \"\"" + channel,
      L"-scmd g1 web 1 -x " + std::wstring(30000, L'a') + channel,
      L"-scmd " + std::wstring(20000, L'"') + channel,
      L"-scmd g1 " + std::wstring(15000, L'\\') + L" 1" + channel,
      L"-scmd g1 web 1 -uid 0 -create false" + channel,
      L"\t-scmd\tg1\tweb\t1\t-uid\tguest" + channel,
  };
  for (const std::wstring& args : lines) ExpectCleanExit(Run(args), Utf8(args.substr(0, 80)));
  TrackClients(&signals, tree.app_dir() + L"kestro.exe");
}

// No client is installed: a start fails silently.
TEST_F(LauncherProgramTest, GeneratedCommandLinesEndCleanly) {
  const std::vector<std::wstring> tokens = {L"-scmd",
                                            L"-SCMD",
                                            L"-uid",
                                            L"0",
                                            L"guest",
                                            L"12345",
                                            L"-create",
                                            L"false",
                                            L"-msg",
                                            L"-cid",
                                            tree.cid(),
                                            L"-oemid",
                                            oemid,
                                            L"-from",
                                            L"\"",
                                            L"\\",
                                            L"\\\"",
                                            L"%22",
                                            L"%",
                                            L"%E4%B8%AD",
                                            L"\u00E9\u4E2D",
                                            L"a b",
                                            L"\t",
                                            L"\"\"",
                                            L"-launcherstart",
                                            L"x"};
  std::mt19937 rng(42);
  std::uniform_int_distribution<size_t> pick(0, tokens.size() - 1);
  std::uniform_int_distribution<int> count(0, 14);
  for (int round = 0; round < 40; ++round) {
    std::wstring args;
    for (int n = count(rng); n > 0; --n) args += tokens[pick(rng)] + (rng() % 3 ? L" " : L"");
    // Most lines name their channel, so they stay out of others' way.
    if (rng() % 4) args += L" -oemid " + oemid;
    ExpectCleanExit(Run(args), "round " + std::to_string(round) + ": " + Utf8(args));
  }
}

TEST_F(LauncherProgramTest, ForwardsFreeTextWithItsZeroByteAndNothingForAnEmptyMsg) {
  tree.AddLocal("1.0", kBoth);
  StartClient(L"-uid 12345");

  for (const std::wstring& msg : {std::wstring(L"\"hello \u00E9t\u00E9 \u4E2D\""), std::wstring(L"\"\""),
                                   std::wstring(L"after")}) {
    ExpectCleanExit(Run(L"-scmd g2 web 0 -msg " + msg + L" -uid 12345" + Channel()), Utf8(msg));
  }
  const std::vector<ks_standin::MessageRecord> messages =
      WaitForMessages(&signals, tree.app_dir() + L"kestro.exe", 2);
  ASSERT_EQ(2u, messages.size()) << "the empty -msg sends nothing";
  EXPECT_EQ(std::string("hello \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD") + '\0', messages[0].bytes);
  EXPECT_EQ(std::string("after") + '\0', messages[1].bytes);
  EXPECT_EQ(1u, RecordsOf(tree.app_dir() + L"kestro.exe").size()) << "no second client";
}

// A guest launch goes to the channel's service "kestro-" + oemid; with
// only a guest client's mutex in sight, to "kestro-" + oemid + "-guest".
TEST_F(LauncherProgramTest, EndpointNamesForGuestAndEmptyUsers) {
  tree.AddLocal("1.0", kBoth);
  const std::wstring exe = tree.app_dir() + L"kestro.exe";

  StartClient(L"-uid guest");
  ExpectCleanExit(Run(L"-scmd g2 web 0 -msg as-guest -uid guest" + Channel()), "guest");
  ExpectCleanExit(Run(L"-scmd g3 web 0 -msg no-user" + Channel()), "no user");

  const std::wstring guest_oemid = UniqueName(L"o");
  MutexHolder guest_client(&signals,
                           {ks::launcher::ClientMutexName(guest_oemid, L"guest"),
                            L"serve:" + ks::launcher::ClientEndpointName(guest_oemid, L"guest")},
                           exe);
  ExpectCleanExit(
      Run(L"-scmd g4 web 0 -msg to-guest -cid " + tree.cid() + L" -oemid " + guest_oemid),
      "guest client only");

  const std::vector<ks_standin::MessageRecord> messages = WaitForMessages(&signals, exe, 3);
  ASSERT_EQ(3u, messages.size());
  EXPECT_EQ(std::string("as-guest") + '\0', messages[0].bytes);
  EXPECT_EQ(L"kestro-" + oemid, messages[0].service);
  EXPECT_EQ(std::string("no-user") + '\0', messages[1].bytes);
  EXPECT_EQ(L"kestro-" + oemid, messages[1].service);
  EXPECT_EQ(std::string("to-guest") + '\0', messages[2].bytes);
  EXPECT_EQ(L"kestro-" + guest_oemid + L"-guest", messages[2].service);
}

// Launch after launch against one running client: each one's message
// arrives once, in order.
TEST_F(LauncherProgramTest, FiftyLaunchesInARowEachDeliverOnce) {
  tree.AddLocal("1.0", kBoth);
  StartClient(L"-uid 12345");

  constexpr int kLaunches = 50;
  for (int i = 0; i < kLaunches; ++i) {
    const std::wstring args =
        L"-scmd g web 0 -msg launch-" + std::to_wstring(i) + L" -uid 12345" + Channel();
    EXPECT_EQ(0, ks_test::RunChild(tree.LauncherCommand(args), kStandinWaitMs)) << i;
  }
  const std::vector<ks_standin::MessageRecord> messages =
      WaitForMessages(&signals, tree.app_dir() + L"kestro.exe", kLaunches);
  ASSERT_EQ(static_cast<size_t>(kLaunches), messages.size());
  for (int i = 0; i < kLaunches; ++i)
    EXPECT_EQ("launch-" + std::to_string(i) + '\0', messages[i].bytes) << i;
  EXPECT_FALSE(signals.WaitMessageReceived(0)) << "a message came twice";
}

}  // namespace
