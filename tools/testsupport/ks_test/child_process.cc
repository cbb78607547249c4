/*
 * Launches a child with an optional enlarged environment and working folder, waits on it with a
 * time limit, and kills it if it outlives its ChildProcess. Start stores the handle and id, Wait
 * fills the exit code only once the child has ended, and Terminate or the destructor releases the
 * handle.
 */
#include "ks_test/child_process.h"

#include <vector>

namespace ks_test {

namespace {

// The current environment block with `extra` lines added (later ones win).
std::vector<wchar_t> MakeEnvironment(const std::wstring& extra) {
  std::vector<wchar_t> block;
  wchar_t* env = GetEnvironmentStringsW();
  // The block is a run of zero-terminated NAME=value strings. Each string is copied with its zero.
  for (const wchar_t* p = env; *p; p += wcslen(p) + 1) block.insert(block.end(), p, p + wcslen(p) + 1);
  FreeEnvironmentStringsW(env);
  size_t start = 0;
  while (start < extra.size()) {
    size_t end = extra.find(L'\n', start);
    if (end == std::wstring::npos) end = extra.size();
    // Empty lines, as in "A=1\n\nB=2" or from a trailing newline, add nothing.
    if (end > start) {
      block.insert(block.end(), extra.begin() + start, extra.begin() + end);
      block.push_back(L'\0');
    }
    start = end + 1;
  }
  // A final extra zero ends the block.
  block.push_back(L'\0');
  return block;
}

}  // namespace

ChildProcess::~ChildProcess() {
  Terminate();
}

bool ChildProcess::Start(const std::wstring& command_line, const std::wstring& extra_env,
                         const std::wstring& work_dir) {
  std::wstring cmd = command_line;
  std::vector<wchar_t> env;
  if (!extra_env.empty()) env = MakeEnvironment(extra_env);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  // CreateProcessW may write into the command-line buffer, so a copy is passed. With no extra
  // lines the child inherits this environment unchanged.
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE,
                      env.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                      env.empty() ? nullptr : env.data(),
                      work_dir.empty() ? nullptr : work_dir.c_str(), &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
  exit_code_ = STILL_ACTIVE;
  return true;
}

bool ChildProcess::Wait(DWORD timeout_ms) {
  if (!process_) return false;
  if (WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return false;
  GetExitCodeProcess(process_, &exit_code_);
  return true;
}

void ChildProcess::Terminate() {
  if (!process_) return;
  // Only a child that is still running is killed. The bounded wait lets it end before the handle
  // is closed.
  if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
  process_ = nullptr;
}

int RunChild(const std::wstring& command_line, DWORD timeout_ms, const std::wstring& extra_env) {
  ChildProcess child;
  if (!child.Start(command_line, extra_env)) return -1;
  if (!child.Wait(timeout_ms)) return -2;
  return static_cast<int>(child.exit_code());
}

std::wstring QuoteArg(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');  // they precede the closing quote
  out.push_back(L'"');
  return out;
}

}  // namespace ks_test
