#include "base/ks_coder.h"

#include <windows.h>

#include <vector>

namespace ks {
namespace base {
namespace KSCoder {

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string URLDecode(const std::string& text) {
  // Only the part before the first zero byte is decoded.
  const std::string in(text.c_str());
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    if (in[i] == '%' && in.size() - i >= 3) {
      const int hi = HexDigitValue(in[i + 1]);
      const int lo = HexDigitValue(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 3;
        continue;
      }
    }
    out.push_back(in[i]);
    ++i;
  }
  // An encoded zero byte ends the text.
  return std::string(out.c_str());
}

std::string WStringToUtf8(std::wstring text) {
  const int units = static_cast<int>(wcslen(text.c_str()));
  if (units == 0) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), units, &out[0], bytes, nullptr, nullptr);
  return out;
}

std::wstring Utf8ToWString(std::string text) {
  const int bytes = static_cast<int>(strlen(text.c_str()));
  if (bytes == 0) return std::wstring();
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), bytes, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), bytes, &out[0], units);
  return out;
}

}  // namespace KSCoder
}  // namespace base
}  // namespace ks
