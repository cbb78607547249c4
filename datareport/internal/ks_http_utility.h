// KSHttpUtility: one HTTP request over WinINet.
//
// The statistics library creates one object per request, calls Request()
// once and drops it. Threads: Request() runs on its caller's thread and
// starts one short send thread of its own, which owns a SendJob (copies of
// the headers and body and a reference on the request's WinINet handles)
// and frees it when HttpSendRequestW returns. The caller waits for that
// thread at most timeout_ms; whichever of the two lets go of the handles
// last closes them. The send thread always ends by itself, because
// WinINet's own connect, send and receive time-outs are set to timeout_ms
// on the request: closing the request handle does not end a blocked send
// on every WinINet (Wine's stays blocked).
#ifndef DATAREPORT_INTERNAL_KS_HTTP_UTILITY_H_
#define DATAREPORT_INTERNAL_KS_HTTP_UTILITY_H_

#include <map>
#include <string>

namespace kpg {

class KSHttpUtility {
 public:
  KSHttpUtility();
  virtual ~KSHttpUtility();
  KSHttpUtility(const KSHttpUtility&) = delete;
  KSHttpUtility& operator=(const KSHttpUtility&) = delete;

  // True when the request was sent and the whole response body was read.
  // The HTTP status is not examined: an error page counts as success.
  bool Request();

  // Settings are set before Request(); results are valid after it.
  std::wstring agent;
  int proxy_mode = 0;  // 0 direct, 1 system settings, 2 proxy_host:proxy_port
  std::wstring proxy_host;
  int proxy_port = 0;
  std::wstring proxy_user;
  std::wstring proxy_password;
  std::wstring url;
  std::wstring headers = L"\r\n\r\n";
  std::wstring verb = L"GET";
  std::wstring version = L"HTTP/1.1";
  std::wstring referrer;
  std::wstring accept = L"*/*";
  std::string post_data;
  std::string response_body;          // result: the bytes read
  int response_length = 0;            // result: response_body.size()
  unsigned int security_flags = 0;    // setting: added to the request's flags for https
  std::wstring cookies;               // result: the Set-Cookie values joined by ";"
  int timeout_ms = 5000;              // setting: limit for sending and the response headers
};

// One request to `url` with the form fields as "k=v&k=v" body (UTF-8, not
// escaped). On success `body` receives the response body read as UTF-8 and
// `cookies` the Set-Cookie values; on failure both are left alone. False
// for a null url.
bool HttpGet(const wchar_t* url, const std::map<std::wstring, std::wstring>& form, std::wstring& body,
             std::wstring& cookies);

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_KS_HTTP_UTILITY_H_
