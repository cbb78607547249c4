// Runs a program under a minimal debugger loop and collects the strings it
// writes with OutputDebugString, the only diagnostic output of a program
// that has no window and no console. Only the started process is debugged,
// not the processes it starts.
//
// Everything runs on the calling thread (the debugger thread must be the
// one that started the process).
#ifndef KS_DEBUG_CAPTURE_H_
#define KS_DEBUG_CAPTURE_H_

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ks_debug {

struct CapturedRun {
  bool started = false;   // the process was created
  bool finished = false;  // it ended within the time limit
  DWORD exit_code = 0;
  DWORD crash_code = 0;                    // exception code of an unhandled exception, or 0
  std::vector<std::string> debug_strings;  // in the order written
};

// Starts `command_line` (exactly as given) with this process's environment,
// collects its debug strings and waits up to timeout_ms for it to end; a
// process that does not end in time is terminated (finished stays false).
// `on_string`, when set, sees each string as it arrives.
CapturedRun RunCapturingDebugOutput(const std::wstring& command_line, DWORD timeout_ms,
                                    const std::function<void(const std::string&)>& on_string = {});

}  // namespace ks_debug

#endif  // KS_DEBUG_CAPTURE_H_
