/*
 * Runs a child process as its debugger and captures its OutputDebugString text.
 * RunCapturingDebugOutput creates the process with DEBUG_ONLY_THIS_PROCESS, then pumps debug
 * events on the calling thread until the child exits or the deadline passes. Along the way it
 * closes the file handles the events carry, turns each string event into text through
 * ReadDebugString and passes exceptions back to the program. A child still running at the deadline
 * is terminated and detached.
 */
#include "debug_capture.h"

#include "ks_test/utf8.h"

namespace ks_debug {

namespace {

// The text of an OUTPUT_DEBUG_STRING_EVENT, read from the debuggee. Wide
// strings are converted to UTF-8.
std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  // The length is counted in characters, so a wide string needs twice as many bytes.
  const SIZE_T units = info.nDebugStringLength;
  if (units == 0) return std::string();
  if (info.fUnicode) {
    std::wstring text(units, L'\0');
    SIZE_T got = 0;
    ReadProcessMemory(process, info.lpDebugStringData, &text[0], units * sizeof(wchar_t), &got);
    // Only what was actually read is kept, and trailing zeros are then dropped.
    text.resize(got / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return ks_test::Utf8(text);
  }
  std::string text(units, '\0');
  SIZE_T got = 0;
  ReadProcessMemory(process, info.lpDebugStringData, &text[0], units, &got);
  text.resize(got);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace

CapturedRun RunCapturingDebugOutput(const std::wstring& command_line, DWORD timeout_ms,
                                    const std::function<void(const std::string&)>& on_string) {
  CapturedRun run;
  // CreateProcessW may write into its command-line buffer, so it gets a mutable copy.
  std::wstring cmd = command_line;
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                      nullptr, &si, &pi))
    return run;
  run.started = true;
  // The thread handle is not needed; the process handle stays open for memory reads and the final
  // wait.
  CloseHandle(pi.hThread);

  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    DEBUG_EVENT event;
    // Each wait is bounded by the time left, so `timeout_ms` covers the whole run rather than each
    // event.
    if (now >= deadline || !WaitForDebugEvent(&event, static_cast<DWORD>(deadline - now))) break;
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        // These events hand the debugger a file handle that it must close itself.
        if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT: {
        std::string text = ReadDebugString(pi.hProcess, event.u.DebugString);
        if (on_string) on_string(text);
        run.debug_strings.push_back(std::move(text));
        break;
      }
      case EXCEPTION_DEBUG_EVENT: {
        const DWORD code = event.u.Exception.ExceptionRecord.ExceptionCode;
        // The loader's initial breakpoint is ours to swallow; every other
        // exception goes back to the program's own handlers, and one that
        // none of them handles is a crash.
        if (code != EXCEPTION_BREAKPOINT) status = DBG_EXCEPTION_NOT_HANDLED;
        if (!event.u.Exception.dwFirstChance) run.crash_code = code;
        break;
      }
      default:
        break;
    }
    const bool exited = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
    if (exited) run.exit_code = event.u.ExitProcess.dwExitCode;
    // Every event must be continued, the exit event included, or the debuggee stays suspended.
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    if (exited) {
      run.finished = true;
      break;
    }
  }
  if (!run.finished) {
    TerminateProcess(pi.hProcess, 1);
    DebugActiveProcessStop(pi.dwProcessId);
  }
  // Waits at most 5 s for the process to be gone before closing its handle.
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hProcess);
  return run;
}

}  // namespace ks_debug
