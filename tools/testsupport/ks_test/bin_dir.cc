/*
 * Derives the build folder from the running program's own path by cutting it after its last slash
 * or backslash.
 */
#include "ks_test/bin_dir.h"

#include <windows.h>

namespace ks_test {

std::wstring BinDir() {
  wchar_t path[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

std::wstring BinPath(const std::wstring& name) { return BinDir() + name; }

}  // namespace ks_test
