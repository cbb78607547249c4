// Starting another program of the build from a test and waiting for it with
// a time limit (never an unbounded wait).
#ifndef KS_TEST_CHILD_PROCESS_H_
#define KS_TEST_CHILD_PROCESS_H_

#include <windows.h>

#include <string>

namespace ks_test {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // terminates a child that still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `command_line` (exactly as given; quote the program yourself).
  // extra_env, when non-empty, holds "NAME=value" lines separated by '\n'
  // that are added to this process's environment for the child.
  bool Start(const std::wstring& command_line, const std::wstring& extra_env = L"",
             const std::wstring& work_dir = L"");

  // Waits up to timeout_ms; true when the child ended (exit code stored).
  bool Wait(DWORD timeout_ms);
  DWORD exit_code() const { return exit_code_; }
  DWORD pid() const { return pid_; }
  HANDLE handle() const { return process_; }
  void Terminate();

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  DWORD exit_code_ = STILL_ACTIVE;
};

// Starts, waits up to timeout_ms and returns the exit code, or -1 when the
// program did not start, or -2 when it had to be terminated.
int RunChild(const std::wstring& command_line, DWORD timeout_ms, const std::wstring& extra_env = L"");

// Quotes one argument so CommandLineToArgvW gives it back unchanged.
std::wstring QuoteArg(const std::wstring& arg);

}  // namespace ks_test

#endif  // KS_TEST_CHILD_PROCESS_H_
