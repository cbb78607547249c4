// ks_debug_capture.exe <program> [arguments...]
//
// Runs the program (the rest of this command line, passed on unchanged) as
// its debugger, prints each string it writes to the debug output on its own
// line as "debug: <text>", and exits with the program's exit code (1 when
// it could not be started, 2 when it did not end within five minutes).
#include <windows.h>

#include <cstdio>
#include <string>

#include "debug_capture.h"

namespace {

// The part of this process's command line after its own program name,
// which CommandLineToArgvW reads without escapes up to the first blank (or
// between two quotes).
std::wstring CommandLineAfterProgram() {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

}  // namespace

int wmain() {
  const std::wstring command = CommandLineAfterProgram();
  if (command.empty()) {
    std::fputs("usage: ks_debug_capture <program> [arguments...]\n", stderr);
    return 1;
  }
  const ks_debug::CapturedRun run =
      ks_debug::RunCapturingDebugOutput(command, 5 * 60 * 1000, [](const std::string& text) {
        std::printf("debug: %s\n", text.c_str());
        std::fflush(stdout);
      });
  if (!run.started) return 1;
  if (!run.finished) return 2;
  return static_cast<int>(run.exit_code);
}
