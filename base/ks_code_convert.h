// KSCodeConvert: conversions between wide (UTF-16) text and a code page.
// Exported from KSLauncher.exe under these names.
#ifndef KS_BASE_KS_CODE_CONVERT_H_
#define KS_BASE_KS_CODE_CONVERT_H_

#include <string>

#include "base/ks_export.h"

namespace ks {

class KS_BASE_API KSCodeConvert {
 public:
  // The text up to its terminator in code_page (0: the system's ANSI code
  // page, 65001: UTF-8, ...). "" for a null text or a failed conversion.
  static std::string KS_WideChar2MultiByte(const wchar_t* text, unsigned long code_page);
  static std::wstring KS_MultiByte2WideChar(const char* text, unsigned long code_page);
};

}  // namespace ks

#endif  // KS_BASE_KS_CODE_CONVERT_H_
