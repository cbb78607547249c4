// UTF-8 for test programs and stand-ins, which report and record text as
// bytes but do not link the utility library (the product's own code uses
// ks::base::KSCoder). Whole strings are converted, zeros included.
#ifndef KS_TEST_UTF8_H_
#define KS_TEST_UTF8_H_

#include <string>

namespace ks_test {

std::string Utf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

}  // namespace ks_test

#endif  // KS_TEST_UTF8_H_
