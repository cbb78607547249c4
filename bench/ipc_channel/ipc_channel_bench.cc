// ks_ipc_channel_bench: what the channel costs over the bare pipe, between
// two processes, measured in one run:
//
//   round trip   a 1 KB message to the peer and back, one at a time
//                (ChannelProxy on both sides vs. an overlapped
//                ReadFile/WriteFile ping-pong on the same kind of pipe)
//   throughput   64 KB messages streamed one way by the peer
//                (ChannelProxy vs. overlapped WriteFile/ReadFile of the
//                same bytes)
//
// Each measurement runs a few times and keeps its best; the results are
// printed with the channel/raw ratios. The same program, started with
// --peer, is the other process.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/message_loop.h"
#include "base/thread.h"
#include "base/time_ticks.h"
#include "ipc/channel_id.h"
#include "ipc/channel_proxy.h"
#include "ks_test/bin_dir.h"
#include "ks_test/child_process.h"

namespace {

using ks::base::MessageLoop;
using ks::base::TimeDelta;
using ks::base::TimeTicks;
using ks::ipc::Channel;
using ks::ipc::ChannelProxy;
using ks::ipc::Message;

constexpr size_t kRoundTripSize = 1024;
constexpr int kRoundTrips = 300;
constexpr size_t kStreamSize = 64 * 1024;
constexpr int kStreamCount = 128;  // 8 MiB per run
constexpr int kRuns = 30;
constexpr uint32_t kDataType = 1;
constexpr uint32_t kStartType = 2;
constexpr DWORD kPipeBuffer = 4096;

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// --- raw overlapped pipe I/O ------------------------------------------------

// One overlapped operation at a time, waited for on its event, or (like
// an IO message loop) taken from a completion port.
class OverlappedPipe {
 public:
  OverlappedPipe(HANDLE pipe, bool use_port)
      : pipe_(pipe),
        event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        port_(use_port ? CreateIoCompletionPort(pipe, nullptr, 1, 1) : nullptr) {}
  ~OverlappedPipe() {
    if (port_) CloseHandle(port_);
    CloseHandle(event_);
    CloseHandle(pipe_);
  }

  bool ConnectServer() {
    OVERLAPPED ov = Fresh();
    if (ConnectNamedPipe(pipe_, &ov)) return Finish(&ov, nullptr);
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) return true;
    return error == ERROR_IO_PENDING && Finish(&ov, nullptr);
  }
  // Reads exactly `size` bytes.
  bool ReadAll(char* buffer, size_t size) {
    while (size > 0) {
      DWORD n = 0;
      if (!Transfer(false, buffer, size, &n) || n == 0) return false;
      buffer += n;
      size -= n;
    }
    return true;
  }
  bool WriteAll(const char* buffer, size_t size) {
    DWORD n = 0;
    return Transfer(true, const_cast<char*>(buffer), size, &n) && n == size;
  }

 private:
  OVERLAPPED Fresh() {
    OVERLAPPED ov = {};
    if (!port_) {
      ov.hEvent = event_;
      ResetEvent(event_);
    }
    return ov;
  }
  bool Transfer(bool write, char* buffer, size_t size, DWORD* done) {
    OVERLAPPED ov = Fresh();
    const BOOL ok = write ? WriteFile(pipe_, buffer, static_cast<DWORD>(size), nullptr, &ov)
                          : ReadFile(pipe_, buffer, static_cast<DWORD>(size), nullptr, &ov);
    if (!ok && GetLastError() != ERROR_IO_PENDING) return false;
    return Finish(&ov, done);
  }
  // Waits for the operation; a port delivers a packet even when it
  // succeeded at once.
  bool Finish(OVERLAPPED* ov, DWORD* done) {
    DWORD bytes = 0;
    if (port_) {
      ULONG_PTR key;
      OVERLAPPED* got = nullptr;
      if (!GetQueuedCompletionStatus(port_, &bytes, &key, &got, INFINITE) || got != ov) return false;
    } else if (!GetOverlappedResult(pipe_, ov, &bytes, TRUE)) {
      return false;
    }
    if (done) *done = bytes;
    return true;
  }

  HANDLE pipe_;
  HANDLE event_;
  HANDLE port_;
};

HANDLE CreateRawServer(const std::wstring& name) {
  return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, kPipeBuffer, kPipeBuffer, 5000, nullptr);
}

HANDLE OpenRawClient(const std::wstring& name) {
  return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                     nullptr);
}

int RawEchoPeer(const std::wstring& name) {
  HANDLE h = OpenRawClient(name);
  if (h == INVALID_HANDLE_VALUE) return 3;
  OverlappedPipe pipe(h, false);
  std::vector<char> buffer(kRoundTripSize);
  while (pipe.ReadAll(buffer.data(), buffer.size()) && pipe.WriteAll(buffer.data(), buffer.size())) {
  }
  return 0;
}

int RawStreamPeer(const std::wstring& name) {
  HANDLE h = OpenRawClient(name);
  if (h == INVALID_HANDLE_VALUE) return 3;
  OverlappedPipe pipe(h, false);
  std::vector<char> buffer(kStreamSize, 's');
  char start;
  while (pipe.ReadAll(&start, 1)) {
    for (int i = 0; i < kStreamCount; ++i) {
      if (!pipe.WriteAll(buffer.data(), buffer.size())) return 4;
    }
  }
  return 0;
}

// --- channel peers ----------------------------------------------------------

class PeerListener : public Channel::Listener {
 public:
  PeerListener(MessageLoop* loop, bool stream) : loop_(loop), stream_(stream) {}
  void set_proxy(ChannelProxy* proxy) { proxy_ = proxy; }

  bool OnMessageReceived(const Message& message) override {
    if (!stream_) {
      proxy_->Send(std::make_unique<Message>(message));
      return true;
    }
    if (message.type() == kStartType) {
      const std::string payload(kStreamSize - 4, 's');  // + the length prefix = 64 KB
      for (int i = 0; i < kStreamCount; ++i) {
        auto data = std::make_unique<Message>(ks::ipc::kRoutingIdControl, kDataType, Message::PRIORITY_NORMAL);
        data->WriteString(payload);
        proxy_->Send(std::move(data));
      }
    }
    return true;
  }
  void OnChannelError() override { loop_->Quit(); }

 private:
  MessageLoop* loop_;
  bool stream_;
  ChannelProxy* proxy_ = nullptr;
};

int ChannelPeer(const std::string& channel_id, bool stream) {
  MessageLoop loop;
  ks::base::Thread io("io");
  if (!io.StartWithOptions(ks::base::Thread::Options(MessageLoop::TYPE_IO, 0))) return 2;
  PeerListener listener(&loop, stream);
  ChannelProxy proxy(&listener, io.task_runner());
  listener.set_proxy(&proxy);
  if (!proxy.Init(channel_id, Channel::MODE_CLIENT)) return 3;
  loop.Run();
  proxy.Close();
  return 0;
}

// --- the measuring side -------------------------------------------------------

bool StartPeer(ks_test::ChildProcess* child, const std::wstring& mode, const std::wstring& name) {
  return child->Start(ks_test::QuoteArg(ks_test::BinPath(L"ks_ipc_channel_bench.exe")) + L" --peer " + mode + L" " +
                      ks_test::QuoteArg(name));
}

std::wstring UniqueName(const char* tag) {
  static int counter = 0;
  return L"ks_ipc_bench." + std::to_wstring(GetCurrentProcessId()) + L"." + Wide(tag) + L"." +
         std::to_wstring(counter++);
}

// Each measurement keeps its connection for the whole run; the four are
// taken in turn, kRuns times, so a busy moment of the machine hits them
// alike, and each keeps its best.

// A raw server pipe and the peer process on its other end.
class RawPipeBench {
 protected:
  explicit RawPipeBench(bool use_port) : use_port_(use_port) {}
  bool Start(const char* tag, const wchar_t* peer_mode) {
    const std::wstring name = L"\\\\.\\pipe\\" + UniqueName(tag);
    HANDLE h = CreateRawServer(name);
    if (h == INVALID_HANDLE_VALUE) return false;
    pipe_ = std::make_unique<OverlappedPipe>(h, use_port_);
    return StartPeer(&peer_, peer_mode, name) && pipe_->ConnectServer();
  }

  std::unique_ptr<OverlappedPipe> pipe_;

 private:
  const bool use_port_;
  ks_test::ChildProcess peer_;
};

class RawRoundTrip : public RawPipeBench {
 public:
  explicit RawRoundTrip(bool use_port) : RawPipeBench(use_port) {}
  bool Start() { return RawPipeBench::Start("raw-rt", L"raw-echo"); }
  // Microseconds per round trip; negative on failure.
  double Run() {
    std::vector<char> out(kRoundTripSize, 'r'), in(kRoundTripSize);
    const TimeTicks start = TimeTicks::Now();
    for (int i = 0; i < kRoundTrips; ++i) {
      if (!pipe_->WriteAll(out.data(), out.size()) || !pipe_->ReadAll(in.data(), in.size())) return -1;
    }
    return static_cast<double>((TimeTicks::Now() - start).InMicroseconds()) / kRoundTrips;
  }
};

class RawThroughput : public RawPipeBench {
 public:
  explicit RawThroughput(bool use_port) : RawPipeBench(use_port) {}
  bool Start() { return RawPipeBench::Start("raw-stream", L"raw-stream"); }
  // MB/s (10^6 bytes); negative on failure.
  double Run() {
    std::vector<char> in(kStreamSize);
    const TimeTicks start = TimeTicks::Now();
    if (!pipe_->WriteAll("g", 1)) return -1;
    for (int i = 0; i < kStreamCount; ++i) {
      if (!pipe_->ReadAll(in.data(), in.size())) return -1;
    }
    const double seconds = (TimeTicks::Now() - start).InMicroseconds() / 1e6;
    return kStreamSize * static_cast<double>(kStreamCount) / seconds / 1e6;
  }
};

// The measuring side's listener: counts arrivals and quits the loop when
// the expected number is in.
class CountingListener : public Channel::Listener {
 public:
  explicit CountingListener(MessageLoop* loop) : loop_(loop) {}
  void Expect(int count) {
    received_ = 0;
    expected_ = count;
  }
  bool OnMessageReceived(const Message&) override {
    if (++received_ == expected_) loop_->Quit();
    return true;
  }
  void OnChannelConnected(int32_t) override {
    connected_ = true;
    loop_->Quit();
  }
  void OnChannelError() override {
    failed_ = true;
    loop_->Quit();
  }
  bool connected() const { return connected_; }
  bool failed() const { return failed_; }

 private:
  MessageLoop* loop_;
  int received_ = 0;
  int expected_ = -1;
  bool connected_ = false;
  bool failed_ = false;
};

// A ChannelProxy server (listener on this thread, I/O on `io`) and its peer.
class ChannelBench {
 public:
  ChannelBench(MessageLoop* loop, ks::base::Thread* io) : loop_(loop), io_(io), listener_(loop) {}
  ~ChannelBench() {
    if (proxy_) proxy_->Close();
  }
  bool Start(const wchar_t* mode) {
    proxy_ = std::make_unique<ChannelProxy>(&listener_, io_->task_runner());
    const std::string id = Narrow(UniqueName("channel"));
    if (!proxy_->Init(id, Channel::MODE_SERVER) || !StartPeer(&peer_, mode, Wide(id))) return false;
    loop_->Run();  // until connected (or failed)
    return listener_.connected() && !listener_.failed();
  }
  double RunRoundTrips() {
    const std::string payload(kRoundTripSize - Message::kHeaderSize - 4, 'c');  // 1 KB on the wire
    const TimeTicks start = TimeTicks::Now();
    for (int i = 0; i < kRoundTrips; ++i) {
      auto message = std::make_unique<Message>(ks::ipc::kRoutingIdControl, kDataType, Message::PRIORITY_NORMAL);
      message->WriteString(payload);
      listener_.Expect(1);
      proxy_->Send(std::move(message));
      loop_->Run();
      if (listener_.failed()) return -1;
    }
    return static_cast<double>((TimeTicks::Now() - start).InMicroseconds()) / kRoundTrips;
  }
  double RunStream() {
    const TimeTicks start = TimeTicks::Now();
    listener_.Expect(kStreamCount);
    proxy_->Send(std::make_unique<Message>(ks::ipc::kRoutingIdControl, kStartType, Message::PRIORITY_NORMAL));
    loop_->Run();
    if (listener_.failed()) return -1;
    const double seconds = (TimeTicks::Now() - start).InMicroseconds() / 1e6;
    // Payload bytes as the raw stream carries them (headers not counted).
    return kStreamSize * static_cast<double>(kStreamCount) / seconds / 1e6;
  }

 private:
  MessageLoop* loop_;
  ks::base::Thread* io_;
  CountingListener listener_;
  std::unique_ptr<ChannelProxy> proxy_;
  ks_test::ChildProcess peer_;
};

// Microseconds for a task posted from the listener's thread to the IO
// thread and back: the hand-offs ChannelProxy makes per direction (a
// send goes listener -> IO, a receipt IO -> listener).
double ThreadHops(MessageLoop* loop, ks::base::Thread* io) {
  const ks::base::scoped_refptr<ks::base::MessageLoopProxy> back = loop->message_loop_proxy();
  const TimeTicks start = TimeTicks::Now();
  for (int i = 0; i < kRoundTrips; ++i) {
    io->task_runner()->PostTask(KS_FROM_HERE, [back, loop] { back->PostTask(KS_FROM_HERE, loop->QuitClosure()); });
    loop->Run();
  }
  return static_cast<double>((TimeTicks::Now() - start).InMicroseconds()) / kRoundTrips;
}

int Measure() {
  MessageLoop loop;
  ks::base::Thread io("io");
  if (!io.StartWithOptions(ks::base::Thread::Options(MessageLoop::TYPE_IO, 0))) return 1;
  // The raw baselines wait on events (the cheapest overlapped waits under
  // Wine); the /port variants wait on a completion port as an IO message
  // loop must, to show what that wait costs on its own.
  RawRoundTrip raw_rt(false), port_rt(true);
  RawThroughput raw_tp(false), port_tp(true);
  ChannelBench channel_rt(&loop, &io), channel_tp(&loop, &io);
  if (!raw_rt.Start() || !port_rt.Start() || !raw_tp.Start() || !port_tp.Start() ||
      !channel_rt.Start(L"channel-echo") || !channel_tp.Start(L"channel-stream")) {
    std::printf("set-up failed\n");
    return 1;
  }
  // Round trips: smaller is better; throughputs: larger is better.
  double rt[3] = {1e300, 1e300, 1e300}, tp[3] = {0, 0, 0}, hops = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    hops = std::min(hops, ThreadHops(&loop, &io));
    const double rts[3] = {raw_rt.Run(), port_rt.Run(), channel_rt.RunRoundTrips()};
    const double tps[3] = {raw_tp.Run(), port_tp.Run(), channel_tp.RunStream()};
    for (int i = 0; i < 3; ++i) {
      if (rts[i] < 0 || tps[i] < 0) {
        std::printf("measurement failed\n");
        return 1;
      }
      rt[i] = std::min(rt[i], rts[i]);
      tp[i] = std::max(tp[i], tps[i]);
    }
  }
  std::printf("1 KB round trip (us)   raw/events %7.1f  raw/port %7.1f  ChannelProxy %7.1f  ratio %.2fx (goal <= 1.5x)\n",
              rt[0], rt[1], rt[2], rt[2] / rt[0]);
  std::printf("64 KB one way (MB/s)   raw/events %7.1f  raw/port %7.1f  ChannelProxy %7.1f  ratio %.2fx (goal >= 0.7x)\n",
              tp[0], tp[1], tp[2], tp[2] / tp[0]);
  // Each end of a channel round trip hands the message to its IO thread
  // and the reply back to its listener.
  std::printf("listener -> IO thread -> listener hand-off between running threads: %.1f us\n", hops);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 4 && std::wstring(argv[1]) == L"--peer") {
    const std::wstring mode = argv[2];
    if (mode == L"raw-echo") return RawEchoPeer(argv[3]);
    if (mode == L"raw-stream") return RawStreamPeer(argv[3]);
    if (mode == L"channel-echo") return ChannelPeer(Narrow(argv[3]), false);
    if (mode == L"channel-stream") return ChannelPeer(Narrow(argv[3]), true);
    return 2;
  }
  return Measure();
}
