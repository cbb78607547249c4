// Helpers shared by the statistics library's tests: reading a request's
// query, an independent MD5 (CryptoAPI), the registry caches, thread counts.
#ifndef DATAREPORT_TESTS_REPORT_TEST_SUPPORT_H_
#define DATAREPORT_TESTS_REPORT_TEST_SUPPORT_H_

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kpg_test {

// Query parameters in their order, values as sent (not decoded).
class Query {
 public:
  Query() = default;
  explicit Query(const std::string& query);  // "a=1&b=2"
  // The query of a URL or of a request line "GET /path?query HTTP/1.1".
  static Query OfUrl(const std::string& url_or_request_line);

  const std::vector<std::pair<std::string, std::string>>& params() const { return params_; }
  std::vector<std::string> Keys() const;
  bool Has(const std::string& key) const;
  std::string Get(const std::string& key) const;  // "" when absent
  // The "extra" parameter decoded and parsed as a query of its own.
  Query Extra() const;

 private:
  std::vector<std::pair<std::string, std::string>> params_;
};

std::string PercentDecode(const std::string& text);
std::string Utf8(const std::wstring& text);

// MD5 through the system's CryptoAPI, as 32 lower-case hex digits.
std::string CryptMd5Hex(const std::string& bytes);

// Threads of this process right now.
int ThreadCount();

// Polls `condition` every 20 ms until it holds or timeout_ms passed; for
// states that no event announces (thread counts).
bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms);

// Registry helpers for the prefix's HKEY_CURRENT_USER.
void DeleteRegistryTree(HKEY root, const wchar_t* key);
void SetRegistryString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value);
void SetRegistryNarrowString(HKEY root, const wchar_t* key, const char* name, const std::string& value);
void SetRegistryDword(HKEY root, const wchar_t* key, const char* name, DWORD value);
// Empty when missing.
std::wstring GetRegistryString(HKEY root, const wchar_t* key, const wchar_t* name);
std::string GetRegistryNarrowString(HKEY root, const wchar_t* key, const char* name);

// True for 32 characters "0"-"9", "a"-"f".
bool IsLowerHex32(const std::string& text);

}  // namespace kpg_test

#endif  // DATAREPORT_TESTS_REPORT_TEST_SUPPORT_H_
