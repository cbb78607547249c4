// Test side of the stand-in statistics endpoint (tools/stats_endpoint).
//
// The ctest fixture starts the endpoint's control server and writes its
// port to stats_endpoint.port beside the test programs. Each StatsEndpoint
// asks it for an endpoint of its own (a fresh port on 127.0.0.1), sets how
// it answers, waits for requests and reads what arrived.
#ifndef DATAREPORT_TESTS_STATS_ENDPOINT_CLIENT_H_
#define DATAREPORT_TESTS_STATS_ENDPOINT_CLIENT_H_

#include <winsock2.h>

#include <string>
#include <vector>

namespace kpg_test {

// One request as the endpoint met it.
struct LoggedRequest {
  std::string mode;          // "up", "drop" or "silent" at its arrival
  std::string request_line;  // "GET /c.gif?... HTTP/1.1"
  std::string body;
  long long arrival_ms = 0;  // since the endpoint was created
};

class StatsEndpoint {
 public:
  StatsEndpoint();  // creates the endpoint; ok() tells whether that worked
  ~StatsEndpoint();  // closes it
  StatsEndpoint(const StatsEndpoint&) = delete;
  StatsEndpoint& operator=(const StatsEndpoint&) = delete;

  bool ok() const { return port_ != 0; }
  // Why ok() is false.
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  // "127.0.0.1:<port>", the value for KPG_DATAREPORT_HOST.
  std::wstring host() const;
  // "http://127.0.0.1:<port>" + path.
  std::wstring Url(const std::wstring& path) const;

  bool SetMode(const std::string& mode);  // up, down, drop, silent
  bool SetDelay(int ms);
  bool SetStatus(int status);
  bool SetBody(const std::string& body);
  bool AddCookie(const std::string& value);

  // True once at least `count` requests arrived (within timeout_ms).
  bool WaitForCount(size_t count, int timeout_ms);
  // True once a request line holds `text` (within timeout_ms).
  bool WaitFor(const std::string& text, int timeout_ms);
  std::vector<LoggedRequest> Log();

 private:
  std::string Command(const std::string& line);
  bool Simple(const std::string& line) { return Command(line) == "OK"; }
  bool ReadLine(std::string* line);

  SOCKET socket_ = INVALID_SOCKET;
  std::string pending_;  // bytes received past the last line
  int id_ = 0;
  int port_ = 0;
  std::string error_;
};

}  // namespace kpg_test

#endif  // DATAREPORT_TESTS_STATS_ENDPOINT_CLIENT_H_
