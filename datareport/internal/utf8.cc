/*
 * Converts text between UTF-16 wide strings and UTF-8 bytes through the Windows code-page API,
 * plus a byte-by-byte widening meant for ASCII. Empty input and conversion failures both give an
 * empty result.
 */
#include "datareport/internal/utf8.h"

#include <windows.h>

namespace kpg {

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int units = static_cast<int>(text.size());
  // The first call only measures the output; the second fills a buffer of exactly that size.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), units, &out[0], bytes, nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  // Measures first, as in ToUtf8; a zero or negative count means failure and gives empty text.
  const int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, &out[0], units);
  return out;
}

std::wstring Widen(const std::string& ascii) {
  std::wstring out;
  out.reserve(ascii.size());
  // Bytes from 0x80 upward map to U+0080 through U+00FF, not to decoded UTF-8.
  for (unsigned char c : ascii) out.push_back(static_cast<wchar_t>(c));
  return out;
}

}  // namespace kpg
