/*
 * Test helpers that split a request's query into ordered key/value pairs, percent-decode and UTF-8
 * encode text, hash with MD5 through CryptoAPI apart from the library's own code, count this
 * process's threads, poll for a condition, and read and write registry values under a given root.
 * Query keeps values as sent, and Extra is the one place that decodes, parsing the decoded "extra"
 * value as a query of its own. The registry writers ignore failures, and the readers give empty
 * text when the read fails.
 */
#include "report_test_support.h"

#include <tlhelp32.h>
#include <wincrypt.h>

namespace kpg_test {

Query::Query(const std::string& query) {
  size_t start = 0;
  // An empty query gives no pairs; otherwise each '&'-separated piece gives one pair, and start <=
  // size lets a trailing '&' add an empty final pair: "a=1&" yields ("a","1") then ("","").
  while (start <= query.size() && !query.empty()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string piece = query.substr(start, end - start);
    // Only the first '=' splits, so "k=a=b" gives key "k" and value "a=b"; a piece with no '='
    // gets an empty value.
    const size_t equals = piece.find('=');
    if (equals == std::string::npos) {
      params_.emplace_back(piece, "");
    } else {
      params_.emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
    }
    start = end + 1;
  }
}

Query Query::OfUrl(const std::string& url_or_request_line) {
  const size_t question = url_or_request_line.find('?');
  if (question == std::string::npos) return Query();
  std::string query = url_or_request_line.substr(question + 1);
  // rfind strips the " HTTP/1.1" of a request line; a bare URL has no such part and is parsed
  // whole.
  const size_t space = query.rfind(" HTTP/");
  if (space != std::string::npos) query.resize(space);
  return Query(query);
}

std::vector<std::string> Query::Keys() const {
  std::vector<std::string> keys;
  for (const auto& param : params_) keys.push_back(param.first);
  return keys;
}

bool Query::Has(const std::string& key) const {
  for (const auto& param : params_) {
    if (param.first == key) return true;
  }
  return false;
}

// With duplicate keys the first one wins; an absent key and a present empty value both give "".
std::string Query::Get(const std::string& key) const {
  for (const auto& param : params_) {
    if (param.first == key) return param.second;
  }
  return std::string();
}

// Decoding comes before parsing, so %26 and %3D inside "extra" become the '&' and '=' separators
// of the inner query.
Query Query::Extra() const { return Query(PercentDecode(Get("extra"))); }

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // i + 2 < size requires both hex digits to be present, so a '%' without two hex digits after
    // it, as in "%4" or "%zz", is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // Bytes are not interpreted: "%E4%B8%AD" gives three raw bytes, the UTF-8 of one character.
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  // The first call, with no buffer, returns the byte count needed and the second fills it; empty
  // input returns early because WideCharToMultiByte fails on a zero length.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

std::string CryptMd5Hex(const std::string& bytes) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  std::string hex;
  // Each step runs only if the one before succeeded; any failure leaves hex empty, which
  // IsLowerHex32 rejects.
  if (CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
      CryptCreateHash(provider, CALG_MD5, 0, 0, &hash) &&
      CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0)) {
    BYTE digest[16];
    DWORD size = sizeof(digest);
    if (CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0)) {
      static const char kHex[] = "0123456789abcdef";
      for (BYTE b : digest) {
        // High nibble first, so byte 0x0f gives "0f".
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 15]);
      }
    }
  }
  // Whatever step failed, the handles that were acquired are released, the hash before its
  // provider.
  if (hash) CryptDestroyHash(hash);
  if (provider) CryptReleaseContext(provider, 0);
  return hex;
}

int ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  // The snapshot lists the threads of every process, so only those owned by this process id are
  // counted.
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms) {
  // The condition is checked before the deadline, so it is tried at least once even with a timeout
  // of 0.
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(20);
  }
}

void DeleteRegistryTree(HKEY root, const wchar_t* key) {
  // RegDeleteTreeW leaves the key itself in place, so it is deleted next; errors such as a missing
  // key are ignored.
  RegDeleteTreeW(root, key);  // subkeys and values
  RegDeleteKeyW(root, key);   // the key itself
}

void SetRegistryString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
  // The size is in bytes and includes the terminator: "ab" gives (2 + 1) * 2 = 6.
  RegSetKeyValueW(root, key, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void SetRegistryNarrowString(HKEY root, const wchar_t* key, const char* name, const std::string& value) {
  HKEY k;
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS) return;
  // The name and the data are narrow, and the size counts the terminating byte.
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

void SetRegistryDword(HKEY root, const wchar_t* key, const char* name, DWORD value) {
  HKEY k;
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS) return;
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(k);
}

std::wstring GetRegistryString(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t value[512];
  DWORD size = sizeof(value);
  // The buffer holds 512 wide characters with the terminator, and size is in bytes; a longer value
  // makes the call fail and gives empty text.
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return std::wstring();
  return value;
}

std::string GetRegistryNarrowString(HKEY root, const wchar_t* key, const char* name) {
  char value[512];
  DWORD size = sizeof(value);
  // The wide key name goes through Utf8 so the A-version call can take it.
  if (RegGetValueA(root, Utf8(key).c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::string();
  }
  return value;
}

bool IsLowerHex32(const std::string& text) {
  // Exactly 32 characters, lower case only; "ABCDEF" digits fail.
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace kpg_test
