#include "datareport/internal/ks_http_utility.h"

#include <windows.h>
#include <process.h>
#include <wininet.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "datareport/internal/utf8.h"

namespace kpg {

namespace {

// The WinINet handles of one request. Request() and its send thread each
// hold a reference; the last to let go closes the handles, innermost first,
// so the send thread never calls WinINet with a handle that was closed (and
// perhaps handed out again) after its caller stopped waiting.
class RequestHandles {
 public:
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;

  void AddRef() { InterlockedIncrement(&refs_); }
  void Release() {
    if (InterlockedDecrement(&refs_) == 0) delete this;
  }

 private:
  ~RequestHandles() {
    if (request) InternetCloseHandle(request);
    if (connection) InternetCloseHandle(connection);
    if (session) InternetCloseHandle(session);
  }
  LONG refs_ = 1;
};

struct ReleaseHandles {
  void operator()(RequestHandles* h) const { h->Release(); }
};
using HandlesRef = std::unique_ptr<RequestHandles, ReleaseHandles>;

// What the send thread needs; owned by that thread from its start.
struct SendJob {
  HandlesRef handles;
  std::wstring headers;
  std::string body;
};

// Exits with 1 when the request was sent and the response headers arrived.
// A silent server makes HttpSendRequestW fail with ERROR_INTERNET_TIMEOUT
// (12002) once the receive time-out passes, a closed or reset connection
// with ERROR_INTERNET_CONNECTION_ABORTED/RESET (12030/12031); all give 0.
unsigned __stdcall SendThread(void* arg) {
  std::unique_ptr<SendJob> job(static_cast<SendJob*>(arg));
  const BOOL sent = HttpSendRequestW(job->handles->request, job->headers.c_str(),
                                     static_cast<DWORD>(job->headers.size()),
                                     job->body.empty() ? nullptr : &job->body[0],
                                     static_cast<DWORD>(job->body.size()));
  return sent ? 1 : 0;
}

struct CloseThreadHandle {
  void operator()(HANDLE thread) const { CloseHandle(thread); }
};

void SetTimeout(HINTERNET handle, DWORD option, DWORD ms) {
  InternetSetOptionW(handle, option, &ms, sizeof(ms));
}

// The parts of a URL a request is made of.
struct UrlTarget {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring object_name;  // the path followed by the query
};

bool CrackUrl(const std::wstring& url, UrlTarget* target) {
  // Each part gets a buffer that can hold the whole URL, so a long query
  // is never cut (a fixed 1024-character buffer would make every request
  // with a long event fail for good).
  const DWORD part_size = static_cast<DWORD>(std::max<size_t>(1024, url.size() + 1));
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof(parts);
  std::vector<wchar_t> buffers[6];
  LPWSTR* texts[6] = {&parts.lpszScheme,   &parts.lpszHostName, &parts.lpszUserName,
                      &parts.lpszPassword, &parts.lpszUrlPath,  &parts.lpszExtraInfo};
  DWORD* lengths[6] = {&parts.dwSchemeLength,   &parts.dwHostNameLength, &parts.dwUserNameLength,
                       &parts.dwPasswordLength, &parts.dwUrlPathLength,  &parts.dwExtraInfoLength};
  for (int i = 0; i < 6; ++i) {
    buffers[i].resize(part_size);
    *texts[i] = buffers[i].data();
    *lengths[i] = part_size;
  }
  if (!InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return false;
  target->host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target->port = parts.nPort;
  target->object_name.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  target->object_name.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  return true;
}

// Mode 0 goes direct, mode 2 through proxy_host:proxy_port with the proxy
// credentials set on the connection, any other mode by the system's
// settings.
void SetProxy(const KSHttpUtility& http, HINTERNET session, HINTERNET connection) {
  std::wstring proxy_text;
  INTERNET_PROXY_INFO proxy = {};
  if (http.proxy_mode == 0) {
    proxy.dwAccessType = INTERNET_OPEN_TYPE_DIRECT;
  } else if (http.proxy_mode == 2) {
    proxy.dwAccessType = INTERNET_OPEN_TYPE_PROXY;
    proxy_text = L"https://" + http.proxy_host + L":" + std::to_wstring(http.proxy_port);
    proxy.lpszProxy = proxy_text.c_str();
    InternetSetOptionW(connection, INTERNET_OPTION_PROXY_USERNAME, const_cast<wchar_t*>(http.proxy_user.c_str()),
                       static_cast<DWORD>(http.proxy_user.size()));
    InternetSetOptionW(connection, INTERNET_OPTION_PROXY_PASSWORD, const_cast<wchar_t*>(http.proxy_password.c_str()),
                       static_cast<DWORD>(http.proxy_password.size()));
  } else {
    proxy.dwAccessType = INTERNET_OPEN_TYPE_PRECONFIG;
  }
  InternetSetOptionW(session, INTERNET_OPTION_PROXY, &proxy, sizeof(proxy));
}

// Sends the request on a thread of its own and waits for it at most
// limit_ms. True when the send finished in time and succeeded; on a
// time-out the send thread keeps its reference on the handles and closes
// them when WinINet gives up, at most limit_ms later.
bool SendWithin(RequestHandles* handles, const std::wstring& headers, const std::string& body, DWORD limit_ms) {
  handles->AddRef();
  SendJob* job = new SendJob{HandlesRef(handles), headers, body};
  std::unique_ptr<void, CloseThreadHandle> send_thread(
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, SendThread, job, 0, nullptr)));
  if (!send_thread) {
    delete job;
    return false;
  }
  DWORD sent = 0;
  return WaitForSingleObject(send_thread.get(), limit_ms) == WAIT_OBJECT_0 &&
         GetExitCodeThread(send_thread.get(), &sent) && sent != 0;
}

// A connection closed before any status line is no answer, although some
// WinINet versions report the send as done; the status itself is not
// looked at (an error page is still an answer).
bool HasStatusLine(HINTERNET request) {
  DWORD status = 0;
  DWORD status_size = sizeof(status);
  return HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &status_size, nullptr) &&
         status != 0;
}

// Every Set-Cookie value of the response, joined by ";".
std::wstring ReadCookies(HINTERNET request) {
  std::wstring cookies;
  DWORD index = 0;
  for (bool first = true;; first = false) {
    wchar_t value[1024];
    DWORD size = sizeof(value);
    if (!HttpQueryInfoW(request, HTTP_QUERY_SET_COOKIE, value, &size, &index)) break;
    if (!first) cookies.push_back(L';');
    cookies.append(value, size / sizeof(wchar_t));
  }
  return cookies;
}

// Appends the response body to `body`; true when it was read to its end
// (a failed read keeps what came before it).
bool ReadBody(HINTERNET request, std::string* body) {
  for (;;) {
    char chunk[1024];
    DWORD got = 0;
    if (!InternetReadFile(request, chunk, sizeof(chunk), &got)) return false;
    if (got == 0) return true;
    body->append(chunk, got);
  }
}

}  // namespace

KSHttpUtility::KSHttpUtility() = default;
KSHttpUtility::~KSHttpUtility() = default;

bool KSHttpUtility::Request() {
  HandlesRef owner(new RequestHandles);
  RequestHandles& h = *owner;
  h.session = InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (!h.session) return false;

  UrlTarget target;
  if (!CrackUrl(url, &target)) return false;
  h.connection = InternetConnectW(h.session, target.host.c_str(), target.port, nullptr, nullptr,
                                  INTERNET_SERVICE_HTTP, 0, 0);
  if (!h.connection) return false;
  SetProxy(*this, h.session, h.connection);

  // Only the exact lower-case scheme text asks for TLS.
  const bool https = url.compare(0, 5, L"https") == 0;
  const wchar_t* accept_types[] = {accept.c_str(), nullptr};
  h.request = HttpOpenRequestW(h.connection, verb.c_str(), target.object_name.c_str(), version.c_str(),
                               referrer.c_str(), accept_types, https ? INTERNET_FLAG_SECURE : 0, 0);
  if (!h.request) return false;
  if (https) {
    DWORD flags = 0;
    DWORD size = sizeof(flags);
    InternetQueryOptionW(h.request, INTERNET_OPTION_SECURITY_FLAGS, &flags, &size);
    flags |= security_flags;
    InternetSetOptionW(h.request, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof(flags));
  }
  // The send thread must end by itself even when the server never answers.
  const DWORD limit = timeout_ms > 0 ? static_cast<DWORD>(timeout_ms) : 0;
  SetTimeout(h.request, INTERNET_OPTION_CONNECT_TIMEOUT, limit);
  SetTimeout(h.request, INTERNET_OPTION_SEND_TIMEOUT, limit);
  SetTimeout(h.request, INTERNET_OPTION_RECEIVE_TIMEOUT, limit);

  if (!SendWithin(&h, headers, post_data, limit) || !HasStatusLine(h.request)) return false;
  cookies = ReadCookies(h.request);
  const bool complete = ReadBody(h.request, &response_body);
  response_length = static_cast<int>(response_body.size());
  HttpEndRequestW(h.request, nullptr, 0, 0);
  return complete;
}

bool HttpGet(const wchar_t* url, const std::map<std::wstring, std::wstring>& form, std::wstring& body,
             std::wstring& cookies) {
  if (!url) return false;
  KSHttpUtility http;
  if (*url) http.url = url;
  http.headers = L"Content-Type: application/x-www-form-urlencoded\r\n";
  std::wstring fields;
  for (auto it = form.begin(); it != form.end(); ++it) {
    if (it != form.begin()) fields.push_back(L'&');
    fields += it->first + L"=" + it->second;
  }
  http.post_data = ToUtf8(fields);
  if (!http.Request()) return false;
  body = FromUtf8(http.response_body);
  cookies = http.cookies;
  return true;
}

}  // namespace kpg
