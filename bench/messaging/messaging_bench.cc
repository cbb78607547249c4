// messaging_bench: the messaging framework end to end, measured in one run.
//
//   forward     KSLauncher.exe started with "-msg" against a running client
//               (the stand-in kestro.exe), from the launcher's start to the
//               message in the client's listener, set against starting and
//               ending an empty program under the same Wine: each round
//               times one of each, and the medians are compared.
//   throughput  64 KB messages streamed with ZAVAZ_Send from a client
//               process to a server (this process), set against the
//               ChannelProxy figure of ks_ipc_channel_bench, which this
//               program runs in the same go (same payload size and count,
//               same direction: client to server).
//
// The same program, started with --peer, is the streaming client.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/time_ticks.h"
#include "framework/zavaz_api.h"
#include "install_tree.h"
#include "ks_test/bin_dir.h"
#include "ks_test/child_process.h"
#include "standin_control.h"

namespace {

using ks::base::TimeTicks;
using ks_launcher_test::InstallTree;
using ks_launcher_test::StandinSignals;

constexpr size_t kStreamSize = 64 * 1024;
constexpr int kStreamCount = 128;  // 8 MiB per run, as ks_ipc_channel_bench
constexpr int kStreamRuns = 10;
constexpr int kForwardRounds = 30;
constexpr DWORD kWaitMs = 60000;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Seconds since `start`.
double Since(TimeTicks start) { return (TimeTicks::Now() - start).InMicroseconds() / 1e6; }

// --- forward ------------------------------------------------------------------

bool Forward(std::vector<double>* forward, std::vector<double>* empty) {
  StandinSignals signals;
  InstallTree tree;
  tree.UseAppdata();
  tree.AddLauncher();
  tree.AddLocal("1.0", ks_launcher_test::kBoth);
  const std::wstring oemid = ks_launcher_test::UniqueName(L"bench");
  const std::wstring launch =
      ks_test::QuoteArg(tree.launcher()) + L" -scmd g web 0 -uid 12345 -cid " + tree.cid() + L" -oemid " + oemid;
  // The client, started by a first launch.
  if (ks_test::RunChild(launch, kWaitMs) != 0 || !signals.WaitClientStarted()) return false;
  for (const ks_standin::Record& record : ks_launcher_test::RecordsOf(tree.app_dir() + L"kestro.exe"))
    signals.Track(record.pid);

  const std::wstring empty_program = ks_test::QuoteArg(ks_test::BinPath(L"ks_empty_program.exe"));
  for (int round = 0; round < kForwardRounds; ++round) {
    TimeTicks start = TimeTicks::Now();
    if (ks_test::RunChild(empty_program, kWaitMs) != 0) return false;
    empty->push_back(Since(start));

    ks_test::ChildProcess launcher;
    start = TimeTicks::Now();
    if (!launcher.Start(launch + L" -msg round-" + std::to_wstring(round)) || !signals.WaitMessageReceived(kWaitMs))
      return false;
    forward->push_back(Since(start));
    if (!launcher.Wait(kWaitMs)) return false;
  }
  return true;
}

// --- throughput -----------------------------------------------------------------

// The server side: counts the stream's messages and bytes.
struct StreamCounter {
  std::atomic<int> messages{0};
  std::atomic<int32_t> peer{-1};
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE peer_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  static bool __cdecl OnMessage(void* user_data, int32_t source, const void*, uint32_t size, void**, uint32_t*) {
    StreamCounter* counter = static_cast<StreamCounter*>(user_data);
    if (size < kStreamSize) {  // the peer's "ready"
      counter->peer.store(source);
      SetEvent(counter->peer_ready);
      return true;
    }
    if (++counter->messages == kStreamCount) SetEvent(counter->done);
    return true;
  }
};

// The client side: streams when told "go", ends on "quit". The listener
// only wakes the main thread, which does the sending.
struct StreamPeer {
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<bool> quit{false};

  static bool __cdecl OnMessage(void* user_data, int32_t, const void* data, uint32_t size, void**, uint32_t*) {
    StreamPeer* peer = static_cast<StreamPeer*>(user_data);
    if (std::string(static_cast<const char*>(data), size).find("quit") == 0) peer->quit = true;
    SetEvent(peer->wake);
    return true;
  }
};

int RunPeer(const std::string& service) {
  StreamPeer peer;
  void* handle = ZAVAZ_Connect(2, service.c_str());
  if (!handle) return 3;
  ZAVAZ_AddListener(handle, &StreamPeer::OnMessage, &peer);
  ZAVAZ_Send(10000, "ready", 6);
  const std::string payload(kStreamSize, 's');
  while (WaitForSingleObject(peer.wake, kWaitMs) == WAIT_OBJECT_0 && !peer.quit) {
    for (int i = 0; i < kStreamCount; ++i) ZAVAZ_Send(10000, payload.data(), static_cast<int>(payload.size()));
  }
  ZAVAZ_ShutDown(handle);
  return 0;
}

// The best MB/s (10^6 bytes of payload per second) of kStreamRuns runs.
double Throughput() {
  const std::string service = "ks_msg_bench." + std::to_string(GetCurrentProcessId());
  StreamCounter counter;
  void* handle = ZAVAZ_Connect(1, service.c_str());
  if (!handle) return -1;
  ZAVAZ_AddListener(handle, &StreamCounter::OnMessage, &counter);
  ks_test::ChildProcess peer;
  double best = -1;
  if (peer.Start(ks_test::QuoteArg(ks_test::BinPath(L"messaging_bench.exe")) + L" --peer " +
                 std::wstring(service.begin(), service.end())) &&
      WaitForSingleObject(counter.peer_ready, kWaitMs) == WAIT_OBJECT_0) {
    for (int run = 0; run < kStreamRuns; ++run) {
      counter.messages = 0;
      const TimeTicks start = TimeTicks::Now();
      ZAVAZ_Send(counter.peer.load(), "go", 3);
      if (WaitForSingleObject(counter.done, kWaitMs) != WAIT_OBJECT_0) {
        best = -1;
        break;
      }
      best = std::max(best, kStreamSize * static_cast<double>(kStreamCount) / Since(start) / 1e6);
    }
    ZAVAZ_Send(counter.peer.load(), "quit", 5);
    peer.Wait(kWaitMs);
  }
  ZAVAZ_ShutDown(handle);
  return best;
}

// Runs ks_ipc_channel_bench.exe and reads the ChannelProxy figure of its
// "64 KB one way (MB/s)" line; negative when that fails.
double ChannelProxyThroughput() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring out_path = std::wstring(temp) + L"ks_msg_bench_" + std::to_wstring(GetCurrentProcessId());
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE out = CreateFileW(out_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (out == INVALID_HANDLE_VALUE) return -1;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process = {};
  std::wstring command = ks_test::QuoteArg(ks_test::BinPath(L"ks_ipc_channel_bench.exe"));
  double figure = -1;
  if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    if (WaitForSingleObject(process.hProcess, 10 * kWaitMs) == WAIT_OBJECT_0) {
      std::string text(64 * 1024, '\0');
      DWORD read = 0;
      SetFilePointer(out, 0, nullptr, FILE_BEGIN);
      ReadFile(out, &text[0], static_cast<DWORD>(text.size()), &read, nullptr);
      text.resize(read);
      const size_t line = text.find("64 KB one way");
      const size_t at = line == std::string::npos ? line : text.find("ChannelProxy", line);
      if (at != std::string::npos) figure = std::atof(text.c_str() + at + sizeof("ChannelProxy"));
    } else {
      TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(out);
  return figure;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--peer") {
    const std::wstring service = argv[2];
    return RunPeer(std::string(service.begin(), service.end()));
  }

  std::vector<double> forward, empty;
  if (!Forward(&forward, &empty)) {
    std::printf("forward: measurement failed\n");
    return 1;
  }
  const double forward_ms = Median(forward) * 1000, empty_ms = Median(empty) * 1000;
  std::printf("forward, launcher start to the client's listener (median of %d): %.1f ms\n", kForwardRounds,
              forward_ms);
  std::printf("  empty program start to exit under the same Wine:             %.1f ms   ratio %.2fx\n", empty_ms,
              forward_ms / empty_ms);

  const double zavaz = Throughput();
  const double channel = ChannelProxyThroughput();
  if (zavaz < 0 || channel < 0) {
    std::printf("throughput: measurement failed (ZAVAZ_Send %.1f, ChannelProxy %.1f)\n", zavaz, channel);
    return 1;
  }
  std::printf("64 KB client to server (MB/s, best of %d): ZAVAZ_Send %.1f  ChannelProxy %.1f  ratio %.2fx\n",
              kStreamRuns, zavaz, channel, zavaz / channel);
  return 0;
}
