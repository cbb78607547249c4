// kpg_os_probe.exe <file>: writes the OS description of the running system
// (UTF-8) to <file>. The OS description test runs it under several Windows
// versions that Wine reports for this program name.
#include <windows.h>

#include <cstdio>

#include "datareport/internal/os_description.h"
#include "datareport/internal/utf8.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  FILE* out = _wfopen(argv[1], L"wb");
  if (!out) return 3;
  const std::string name = kpg::ToUtf8(kpg::OsDescription());
  fwrite(name.data(), 1, name.size(), out);
  fclose(out);
  return 0;
}
