#include "base/ks_code_convert.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace ks {

// Both directions measure first and convert straight into the string they
// return, so text of any length needs no buffer of its own.

std::string KSCodeConvert::KS_WideChar2MultiByte(const wchar_t* text, unsigned long code_page) {
  if (text == nullptr || *text == L'\0') return std::string();
  const int units = static_cast<int>(wcslen(text));
  const int bytes = WideCharToMultiByte(code_page, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(code_page, 0, text, units, &out[0], bytes, nullptr, nullptr) != bytes) {
    return std::string();
  }
  return out;
}

std::wstring KSCodeConvert::KS_MultiByte2WideChar(const char* text, unsigned long code_page) {
  if (text == nullptr || *text == '\0') return std::wstring();
  const int bytes = static_cast<int>(strlen(text));
  const int units = MultiByteToWideChar(code_page, 0, text, bytes, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(units), L'\0');
  if (MultiByteToWideChar(code_page, 0, text, bytes, &out[0], units) != units) return std::wstring();
  return out;
}

}  // namespace ks
