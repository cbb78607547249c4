// Conversions between the library's wide (UTF-16) text and the bytes that
// leave the machine or go into a digest.
#ifndef DATAREPORT_INTERNAL_UTF8_H_
#define DATAREPORT_INTERNAL_UTF8_H_

#include <string>

namespace kpg {

// UTF-8 bytes of the whole string (an unpaired surrogate becomes U+FFFD).
std::string ToUtf8(const std::wstring& text);
// The UTF-16 text of UTF-8 bytes (invalid sequences become U+FFFD).
std::wstring FromUtf8(const std::string& bytes);
// Each byte widened to one code unit; meant for ASCII text.
std::wstring Widen(const std::string& ascii);

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_UTF8_H_
