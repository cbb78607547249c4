/*
 * Converts between UTF-16 and UTF-8 with the Windows code-page calls, in two passes: one sizes the
 * output and one fills it.
 */
#include "ks_test/utf8.h"

#include <windows.h>

namespace ks_test {

std::string Utf8(const std::wstring& text) {
  // Passing the explicit length instead of -1 keeps embedded zeros and adds no terminator. Empty
  // input gives n of 0 and an empty result.
  const int units = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), units, &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  const int bytes = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, &out[0], n);
  return out;
}

}  // namespace ks_test
