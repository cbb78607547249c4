/*
 * Client for the stats endpoint's line-based control protocol over a loopback TCP connection. The
 * constructor reads the control port from a file beside the test binaries, connects, and sends NEW
 * to get an endpoint id and its HTTP port. Each later command is one text line carrying that id
 * and is answered by one reply line, except LOG, whose reply is followed by one tab-separated line
 * per request. pending_ keeps bytes read past a newline so that replies are split correctly. The
 * destructor sends CLOSE before it closes the socket.
 */
#include "stats_endpoint_client.h"

#include <ws2tcpip.h>

#include <fstream>
#include <sstream>

#include "ks_test/bin_dir.h"

namespace kpg_test {

namespace {

// Pairs of hex digits become bytes; an odd trailing digit is dropped, so "41424" gives "AB".
std::string HexToBytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

int ControlPort() {
  std::ifstream file(ks_test::BinPath(L"stats_endpoint.port").c_str());
  int port = 0;
  // A missing or unreadable file leaves port at 0, which the constructor reports as an error.
  file >> port;
  return port;
}

}  // namespace

StatsEndpoint::StatsEndpoint() {
  WSADATA wsa;
  // Paired with WSACleanup in the destructor, which also runs when the constructor returned early.
  WSAStartup(MAKEWORD(2, 2), &wsa);
  const int control_port = ControlPort();
  if (control_port <= 0) {
    error_ = "no stats_endpoint.port beside the test: start tools/stats_endpoint/stats_endpoint.py";
    return;
  }
  socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(control_port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket_ == INVALID_SOCKET ||
      connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    error_ = "cannot reach the stats endpoint control port " + std::to_string(control_port);
    return;
  }
  // A good reply reads "OK <id> <port>"; any other status sets port_ back to 0 so ok() is false.
  std::istringstream reply(Command("NEW"));
  std::string status;
  reply >> status >> id_ >> port_;
  if (status != "OK") {
    error_ = "NEW failed: " + reply.str();
    port_ = 0;
  }
}

StatsEndpoint::~StatsEndpoint() {
  if (socket_ != INVALID_SOCKET) {
    // CLOSE is sent only when an id was received.
    if (id_) Command("CLOSE " + std::to_string(id_));
    closesocket(socket_);
  }
  WSACleanup();
}

std::wstring StatsEndpoint::host() const { return L"127.0.0.1:" + std::to_wstring(port_); }

std::wstring StatsEndpoint::Url(const std::wstring& path) const { return L"http://" + host() + path; }

bool StatsEndpoint::ReadLine(std::string* line) {
  for (;;) {
    // One recv may bring several lines or part of one, so whole lines are taken from pending_
    // before reading more.
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      *line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    char chunk[4096];
    const int got = recv(socket_, chunk, sizeof(chunk), 0);
    // A closed connection (0) and an error (negative) both end the read with false.
    if (got <= 0) return false;
    pending_.append(chunk, got);
  }
}

std::string StatsEndpoint::Command(const std::string& line) {
  if (socket_ == INVALID_SOCKET) return "ERR not connected";
  const std::string text = line + "\n";
  // A short send counts as failure; the "ERR ..." replies fail Simple and both waits.
  if (send(socket_, text.data(), static_cast<int>(text.size()), 0) != static_cast<int>(text.size())) {
    return "ERR send";
  }
  std::string reply;
  return ReadLine(&reply) ? reply : "ERR connection closed";
}

bool StatsEndpoint::SetMode(const std::string& mode) { return Simple("MODE " + std::to_string(id_) + " " + mode); }
bool StatsEndpoint::SetDelay(int ms) { return Simple("DELAY " + std::to_string(id_) + " " + std::to_string(ms)); }
bool StatsEndpoint::SetStatus(int s) { return Simple("STATUS " + std::to_string(id_) + " " + std::to_string(s)); }
bool StatsEndpoint::SetBody(const std::string& body) { return Simple("BODY " + std::to_string(id_) + " " + body); }
bool StatsEndpoint::AddCookie(const std::string& v) { return Simple("COOKIE " + std::to_string(id_) + " " + v); }

bool StatsEndpoint::WaitForCount(size_t count, int timeout_ms) {
  const std::string reply =
      Command("WAIT " + std::to_string(id_) + " " + std::to_string(count) + " " + std::to_string(timeout_ms));
  // Only a reply starting with "OK " counts; a timeout or error reply from the endpoint gives
  // false.
  return reply.compare(0, 3, "OK ") == 0;
}

bool StatsEndpoint::WaitFor(const std::string& text, int timeout_ms) {
  const std::string reply = Command("WAITFOR " + std::to_string(id_) + " " + std::to_string(timeout_ms) + " " + text);
  return reply.compare(0, 3, "OK ") == 0;
}

std::vector<LoggedRequest> StatsEndpoint::Log() {
  std::vector<LoggedRequest> log;
  std::istringstream reply(Command("LOG " + std::to_string(id_)));
  std::string status;
  size_t count = 0;
  reply >> status >> count;
  // The reply is "OK <count>", and exactly count request lines follow it.
  if (status != "OK") return log;
  for (size_t i = 0; i < count; ++i) {
    std::string line;
    if (!ReadLine(&line)) break;
    LoggedRequest entry;
    // Each line is mode, request line, hex body and arrival ms, separated by tabs: "up\tGET
    // /c.gif?a=1 HTTP/1.1\t41\t15" gives body "A" and arrival 15.
    const size_t first = line.find('\t');
    const size_t second = line.find('\t', first + 1);
    const size_t third = line.find('\t', second + 1);
    entry.mode = line.substr(0, first);
    entry.request_line = line.substr(first + 1, second - first - 1);
    entry.body = HexToBytes(line.substr(second + 1, third - second - 1));
    entry.arrival_ms = std::stoll(line.substr(third + 1));
    log.push_back(entry);
  }
  return log;
}

}  // namespace kpg_test
