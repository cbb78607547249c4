// Time from starting KSLauncher.exe to its exit, in the two situations of a
// click: no client runs (the launcher picks and starts one, and the
// updater), and the channel's client runs (the launcher hands the launch
// over). Each is set against starting and ending an empty program under
// the same Wine: every iteration times one empty program and one launcher
// run, one after the other, so a machine that gets busier or quieter
// during the run moves both, and the ratio of the two medians is printed.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "install_tree.h"
#include "ks_test/bin_dir.h"
#include "ks_test/child_process.h"
#include "launcher/client_presence.h"
#include "launcher/ks_launcher_app.h"
#include "standin_control.h"

namespace {

using ks_launcher_test::InstallTree;
using ks_launcher_test::StandinSignals;

std::map<std::string, std::vector<double>> g_seconds;

std::wstring EmptyProgram() { return ks_test::QuoteArg(ks_test::BinPath(L"ks_empty_program.exe")); }

// Seconds from creating the process to its end.
double TimeRun(const std::wstring& command_line) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  ks_test::ChildProcess child;
  if (!child.Start(command_line) || !child.Wait(ks_launcher_test::kStandinWaitMs)) return -1;
  QueryPerformanceCounter(&end);
  return static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Times an empty program, then `command`; the second is the iteration's
// time. The counter "ratio" is the ratio of the medians so far.
void TimePair(benchmark::State& state, const std::string& name, const std::wstring& command) {
  const double empty = TimeRun(EmptyProgram());
  const double seconds = TimeRun(command);
  if (empty < 0 || seconds < 0) {
    state.SkipWithError("a program did not run");
    return;
  }
  state.SetIterationTime(seconds);
  g_seconds[name + " empty"].push_back(empty);
  g_seconds[name].push_back(seconds);
  state.counters["ratio"] = Median(g_seconds[name]) / Median(g_seconds[name + " empty"]);
}

void BM_EmptyProgram(benchmark::State& state) {
  for (auto _ : state) {
    const double seconds = TimeRun(EmptyProgram());
    if (seconds < 0) {
      state.SkipWithError("the program did not run");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

// Installs the launcher and a local client in `tree` and returns the
// command line of a launch from there for user 12345 of partner channel
// `oemid`.
std::wstring InstallForLaunch(const InstallTree& tree, const std::wstring& oemid) {
  tree.UseAppdata();
  tree.AddLauncher();
  tree.AddLocal("1.0", ks_launcher_test::kBoth);
  return tree.LauncherCommand(L"-scmd g1 web 1 -uid 12345 -cid " + tree.cid() + L" -oemid " +
                              oemid);
}

// An install with a local client; one launcher run per iteration, each
// starting a client that is stopped again outside the timed part.
void BM_LauncherStartsClient(benchmark::State& state) {
  InstallTree tree;
  const std::wstring command = InstallForLaunch(tree, ks_launcher_test::UniqueName(L"b"));
  size_t clients = 0;
  for (auto _ : state) {
    auto signals = std::make_unique<StandinSignals>();
    TimePair(state, "starting", command);
    if (!signals->WaitClientStarted() || !signals->WaitUpdaterStarted()) {
      state.SkipWithError("no client started");
      break;
    }
    const auto records = ks_launcher_test::RecordsOf(tree.app_dir() + L"kestro.exe");
    for (; clients < records.size(); ++clients) signals->Track(records[clients].pid);
    signals.reset();  // stops the client before the next launch
  }
}

// The channel's client runs (a stand-in holds its mutexes and serves its
// user's endpoint); every launcher run finds it and hands the launch over.
void BM_LauncherFindsClient(benchmark::State& state) {
  InstallTree tree;
  StandinSignals signals;
  const std::wstring oemid = ks_launcher_test::UniqueName(L"b");
  const std::wstring command = InstallForLaunch(tree, oemid);
  ks_launcher_test::MutexHolder client(
      &signals,
      {ks::launcher::ClientMutexName(oemid, L""), ks::launcher::ClientMutexName(oemid, L"12345"),
       L"serve:" + ks::launcher::ClientEndpointName(oemid, L"12345")},
      tree.app_dir() + L"kestro.exe");
  for (auto _ : state) TimePair(state, "finding", command);
}

// The pass alone, inside this process, when the channel's client runs:
// what the launcher itself spends between its start-up and its exit.
class NoForwarding : public ks::launcher::CommandForwarder {
 public:
  void forwardCommand(const std::wstring&, const ks::launcher::LaunchParams&) override {}
};

void BM_FindingPassInProcess(benchmark::State& state) {
  InstallTree tree;
  StandinSignals signals;
  tree.UseAppdata();
  const std::wstring oemid = ks_launcher_test::UniqueName(L"b");
  ks_launcher_test::MutexHolder client(&signals, {ks::launcher::ClientMutexName(oemid, L""),
                                                  ks::launcher::ClientMutexName(oemid, L"12345")});
  const std::wstring command =
      L"KSLauncher.exe -scmd g1 web 1 -uid 12345 -cid " + tree.cid() + L" -oemid " + oemid;
  ks::launcher::NoAutoLoginUser history;
  NoForwarding forwarder;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  for (auto _ : state) {
    ks::launcher::KSLauncherApp app(&history, &forwarder);
    app.run(command.c_str());
    if (app.outcome() != ks::launcher::KSLauncherApp::Outcome::kForwarded) {
      state.SkipWithError("the running client was not found");
      break;
    }
  }
  QueryPerformanceCounter(&end);
  if (state.iterations() > 0)
    g_seconds["pass"].push_back(static_cast<double>(end.QuadPart - start.QuadPart) /
                                frequency.QuadPart / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_EmptyProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LauncherStartsClient)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_LauncherFindsClient)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_FindingPassInProcess)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nmedian start-to-exit of KSLauncher.exe against an empty program:\n");
  for (const std::string name : {"starting", "finding"}) {
    const double median = Median(g_seconds[name]);
    const double empty = Median(g_seconds[name + " empty"]);
    if (median <= 0 || empty <= 0) continue;
    std::printf("  %s a client: %.1f ms against %.1f ms, ratio %.2f\n", name.c_str(), median * 1000,
                empty * 1000, median / empty);
  }
  const double pass = Median(g_seconds["pass"]);
  const double empty = Median(g_seconds["finding empty"]);
  if (pass > 0 && empty > 0)
    std::printf("  the finding pass alone, in process: %.3f ms, ratio %.4f to the empty program\n",
                pass * 1000, pass / empty);
  return 0;
}
