// Framed echo throughput: conduit's completion-port model against an echo
// server with the same framing on Boost.Asio, both under the same Wine in
// the same run, each in its own process (bench_echo_server.cc). One client
// drives both: Boost.Asio on two threads, every connection keeping
// kWindow messages in flight. Prints messages/s and payload MB/s echoed for
// 1, 64 and 512 connections with 1 KB and 64 KB messages, and the ratio
// conduit / Asio.
#include <winsock2.h>
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "ks_test/bin_dir.h"
#include "ks_test/child_process.h"

namespace {

using boost::asio::ip::tcp;

// The number of frames a connection keeps sent but not yet echoed; each echo received allows one
// more send.
const int kWindow = 2;
// Echoes in the first 300 ms are not counted; the counter is then sampled 2500 ms apart.
const DWORD kWarmUpMs = 300;
const DWORD kMeasureMs = 2500;
// The machine is shared: each point is measured this many times, servers
// alternating, and the best run of each server counts.
const int kRounds = 2;

// One connection. All its handlers run on the single thread that runs its io_context, so to_send_
// and writing_ are never touched concurrently.
class Client {
 public:
  Client(boost::asio::io_context& io, const std::vector<char>& frame, std::atomic<uint64_t>* echoed,
         const std::atomic<bool>* stop)
      : socket_(io), frame_(frame), echoed_(echoed), stop_(stop) {}

  bool Connect(unsigned short port) {
    boost::system::error_code ec;
    socket_.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), ec);
    // Disables Nagle, so frames go out without being held back for coalescing.
    if (!ec) socket_.set_option(tcp::no_delay(true), ec);
    return !ec;
  }
  void Start() {
    // Grants kWindow sends, which Pump issues one after another, while ReadHeader starts the
    // receive loop alongside.
    to_send_ = kWindow;
    Pump();
    ReadHeader();
  }
  void Close() {
    boost::system::error_code ec;
    socket_.close(ec);
  }

 private:
  void Pump() {
    // Only one async_write is outstanding at a time; further credits wait in to_send_ until its
    // completion calls Pump again.
    if (writing_ || to_send_ == 0) return;
    writing_ = true;
    --to_send_;
    boost::asio::async_write(socket_, boost::asio::buffer(frame_), [this](boost::system::error_code ec, size_t) {
      writing_ = false;
      if (!ec) Pump();
    });
  }
  void ReadHeader() {
    boost::asio::async_read(socket_, boost::asio::buffer(header_), [this](boost::system::error_code ec, size_t) {
      if (ec) return;
      uint32_t length;
      memcpy(&length, header_, 4);
      // The length field counts flags, payload and check, so length - 4 bytes follow the 8-byte
      // header. A 1024-byte payload gives length 1032 and a 1028-byte body.
      body_.resize(length - 4);
      boost::asio::async_read(socket_, boost::asio::buffer(body_), [this](boost::system::error_code ec, size_t) {
        if (ec) return;
        ++*echoed_;
        // Each echo returns one credit until stop is set; reading goes on so frames still in
        // flight drain.
        if (!*stop_) {
          ++to_send_;
          Pump();
        }
        ReadHeader();
      });
    });
  }

  tcp::socket socket_;
  // Refers to Measure's frame, which every client shares and none modifies.
  const std::vector<char>& frame_;
  std::atomic<uint64_t>* echoed_;
  const std::atomic<bool>* stop_;
  char header_[8];
  std::vector<char> body_;
  int to_send_ = 0;
  bool writing_ = false;
};

// Binding to port 0 lets the system pick an unused loopback port, whose number is read back before
// the socket closes.
unsigned short FreePort() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = inet_addr("127.0.0.1");
  bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  int len = sizeof(sa);
  getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
  closesocket(s);
  return ntohs(sa.sin_port);
}

struct Result {
  double messages_per_s = 0;
  double mb_per_s = 0;
  bool ok = false;
};

Result Measure(const char* server, int connections, size_t message) {
  Result result;
  const unsigned short port = FreePort();
  ks_test::ChildProcess child;
  if (!child.Start(ks_test::QuoteArg(ks_test::BinPath(L"conduit_bench_server.exe")) + L" " +
                   std::wstring(server, server + strlen(server)) + L" " + std::to_wstring(port))) {
    return result;
  }
  // Layout: 4-byte length, 4-byte flags, the 'm' payload, then a 4-byte zero check, message + 12
  // bytes in all.
  std::vector<char> frame(message + 12, 'm');
  const uint32_t length = static_cast<uint32_t>(message + 8), flags = 0, check = 0;
  memcpy(&frame[0], &length, 4);
  memcpy(&frame[4], &flags, 4);
  memcpy(&frame[8 + message], &check, 4);

  boost::asio::io_context io[2];
  std::atomic<uint64_t> echoed{0};
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < connections; ++i) {
    // Connections alternate between the two io_contexts, each run later by its own thread.
    clients.emplace_back(new Client(io[i % 2], frame, &echoed, &stop));
    bool connected = false;
    // Up to 100 tries 100 ms apart, about 10 s, for the child server to start listening.
    for (int attempt = 0; attempt < 100 && !connected; ++attempt) {
      connected = clients.back()->Connect(port);
      if (!connected) Sleep(100);  // the server is still starting
    }
    if (!connected) return result;
  }
  for (auto& c : clients) c->Start();
  // Keeps run() from returning should an io_context momentarily have no pending work.
  auto work0 = boost::asio::make_work_guard(io[0]);
  auto work1 = boost::asio::make_work_guard(io[1]);
  std::thread t0([&] { io[0].run(); });
  std::thread t1([&] { io[1].run(); });
  Sleep(kWarmUpMs);
  const uint64_t before = echoed;
  const DWORD start = GetTickCount();
  Sleep(kMeasureMs);
  const uint64_t after = echoed;
  // Uses the ticks that actually elapsed rather than kMeasureMs.
  const double seconds = (GetTickCount() - start) / 1000.0;
  // New sends stop before the loops stop and their threads are joined; sockets close only once no
  // handler can run.
  stop = true;
  io[0].stop();
  io[1].stop();
  t0.join();
  t1.join();
  for (auto& c : clients) c->Close();
  child.Terminate();
  // For example, 50,000 echoes in 2.5 s gives 20,000 msg/s, or 20.48 MB/s with 1024-byte payloads.
  result.messages_per_s = (after - before) / seconds;
  result.mb_per_s = result.messages_per_s * message / 1e6;
  result.ok = after > before;
  return result;
}

}  // namespace

// With arguments <connections> <bytes>, measures that one point only.
int main(int argc, char** argv) {
  std::vector<size_t> sizes = {1024, 65536};
  std::vector<int> counts = {1, 64, 512};
  if (argc == 3) {
    counts = {atoi(argv[1])};
    sizes = {static_cast<size_t>(atoi(argv[2]))};
  }
  WSADATA data;
  // Winsock must be started before FreePort's raw socket calls.
  WSAStartup(MAKEWORD(2, 2), &data);
  printf("framed echo, %d messages in flight per connection, payload MB/s echoed, best of %d\n", kWindow, kRounds);
  printf("%-6s %-6s | %12s %9s | %12s %9s | %s\n", "conns", "size", "conduit msg/s", "MB/s", "asio msg/s", "MB/s",
         "conduit/asio");
  for (size_t message : sizes) {
    for (int connections : counts) {
      Result c, a;
      // Each round runs conduit then asio, so the servers alternate.
      for (int round = 0; round < kRounds; ++round) {
        const Result rc = Measure("conduit", connections, message);
        const Result ra = Measure("asio", connections, message);
        // Keeps each server's fastest run. c and a start at zero with ok false, so a server with
        // no run above zero is marked failed.
        if (rc.messages_per_s > c.messages_per_s) c = rc;
        if (ra.messages_per_s > a.messages_per_s) a = ra;
      }
      // The ratio prints as 0 when asio measured nothing.
      printf("%-6d %-6s | %12.0f %9.1f | %12.0f %9.1f | %.2f%s\n", connections, (std::to_string(message / 1024) + "KB").c_str(),
             c.messages_per_s, c.mb_per_s, a.messages_per_s, a.mb_per_s,
             a.messages_per_s > 0 ? c.messages_per_s / a.messages_per_s : 0.0, c.ok && a.ok ? "" : "  (failed)");
      fflush(stdout);
    }
  }
  WSACleanup();
  return 0;
}
