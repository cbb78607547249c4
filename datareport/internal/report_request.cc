/*
 * Builds the text pieces of a statistics request URL: the base address, the two time texts, the
 * MD5 key over a fixed prefix, the time and a salt, and the percent-escaped extra value. The
 * appenders then add "&key=value" pairs to the query string in the order the caller passes them.
 */
#include "datareport/internal/report_request.h"

#include <time.h>
#include <wchar.h>

#include "datareport/internal/md5.h"
#include "datareport/internal/utf8.h"

namespace kpg {

namespace {

// The digest input is "zhwebevent" + time + this salt; the statistics
// server checks the key with the same text.
constexpr wchar_t kDigestPrefix[] = L"zhwebevent";
// Changing either string changes every key, so the server would no longer accept them.
constexpr wchar_t kDigestSalt[] = L"PlomeWixTrand";

// Only ASCII letters, digits and "." pass through; "-", "_" and "~" are escaped as well.
bool KeptInExtra(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
}

}  // namespace

std::wstring ReportBaseUrl(const std::wstring& host) {
  return L"http://" + host + L"/c.gif?act=zhwebevent";
}

std::wstring EpochSecondsText(int64_t seconds) {
  // Masking and then casting keeps the low 32 bits and reads them as signed: 2147483648 seconds
  // becomes 0x80000000, sent as -2147483648.
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(seconds & 0xFFFFFFFF));
  return std::to_wstring(low);
}

std::wstring LocalTimeText(int64_t seconds) {
  const __time64_t t = seconds;
  struct tm local;
  // A time that cannot be converted gives an empty text rather than a partly filled one.
  if (_localtime64_s(&local, &t) != 0) return std::wstring();
  wchar_t text[32];
  // wcsftime returns 0 when the text does not fit; 14 digits and a terminator fit in 32
  // characters, so a converted time with a four-digit year gives n == 14.
  const size_t n = wcsftime(text, sizeof(text) / sizeof(text[0]), L"%Y%m%d%H%M%S", &local);
  return std::wstring(text, n);
}

std::wstring DigestKey(const std::wstring& time) {
  const std::wstring input = kDigestPrefix + time + kDigestSalt;
  // The digest is taken over the UTF-8 bytes, not the wide characters, so it does not depend on
  // the size of wchar_t.
  return Widen(Md5Hex(ToUtf8(input)));  // Md5Hex is lower-case already
}

std::wstring EscapeExtra(const std::wstring& extra) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string bytes = ToUtf8(extra);
  std::wstring out;
  // Three characters per byte is the most that escaping can produce.
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    if (KeptInExtra(c)) {
      out.push_back(static_cast<wchar_t>(c));
    } else {
      out.push_back(L'%');
      // Non-ASCII text is escaped byte by byte: "é", UTF-8 C3 A9, becomes "%C3%A9".
      out.push_back(static_cast<wchar_t>(kHex[c >> 4]));
      out.push_back(static_cast<wchar_t>(kHex[c & 15]));
    }
  }
  return out;
}

void AppendParam(std::wstring* out, const wchar_t* key_text, const std::wstring& value) {
  out->push_back(L'&');
  out->append(key_text);
  out->append(value);
}

void AppendParamIfSet(std::wstring* out, const wchar_t* key_text, const std::wstring& value) {
  // An empty value drops the key as well, so the URL carries no "key=" with nothing after it.
  if (!value.empty()) AppendParam(out, key_text, value);
}

void AppendParams(std::wstring* out, std::initializer_list<ParamRef> params) {
  for (const ParamRef& param : params) AppendParam(out, param.key_text, param.value);
}

void AppendParamsIfSet(std::wstring* out, std::initializer_list<ParamRef> params) {
  for (const ParamRef& param : params) AppendParamIfSet(out, param.key_text, param.value);
}

}  // namespace kpg
