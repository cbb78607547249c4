// Where the build's programs live: every exe and dll of the build, and the
// runtime DLLs, sit in the folder of the running test program.
#ifndef KS_TEST_BIN_DIR_H_
#define KS_TEST_BIN_DIR_H_

#include <string>

namespace ks_test {

// The folder of the running program, with a trailing backslash.
std::wstring BinDir();

// BinDir() + name.
std::wstring BinPath(const std::wstring& name);

}  // namespace ks_test

#endif  // KS_TEST_BIN_DIR_H_
