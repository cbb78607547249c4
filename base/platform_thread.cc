#include "base/platform_thread.h"

#include <process.h>

#include "base/module_export.h"

namespace ks {
namespace base {

namespace {

thread_local std::string t_thread_name;

unsigned __stdcall ThreadEntry(void* param) {
  static_cast<PlatformThread::Delegate*>(param)->ThreadMain();
  return 0;
}

// SetThreadDescription exists from Windows 10 on; looked up at run time so
// the program still starts on older systems.
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFn FindSetThreadDescription() {
  for (const wchar_t* module : {L"kernel32.dll", L"kernelbase.dll"}) {
    if (HMODULE h = GetModuleHandleW(module)) {
      if (const auto fn = GetExport<SetThreadDescriptionFn>(h, "SetThreadDescription")) return fn;
    }
  }
  return nullptr;
}

}  // namespace

bool PlatformThread::Create(size_t stack_size, Delegate* delegate, HANDLE* handle, DWORD* thread_id) {
  unsigned id = 0;
  // STACK_SIZE_PARAM_IS_A_RESERVATION: the size is the reserve, as callers
  // of a thread library expect, not the initial commit.
  const uintptr_t h = _beginthreadex(nullptr, static_cast<unsigned>(stack_size), &ThreadEntry, delegate,
                                     stack_size ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, &id);
  if (!h) return false;
  *handle = reinterpret_cast<HANDLE>(h);
  if (thread_id) *thread_id = id;
  return true;
}

void PlatformThread::Join(HANDLE handle) {
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}

void PlatformThread::SetName(const std::string& name) {
  t_thread_name = name;
  static const SetThreadDescriptionFn set_description = FindSetThreadDescription();
  if (!set_description) return;
  std::wstring wide(name.begin(), name.end());  // thread names are ASCII
  set_description(GetCurrentThread(), wide.c_str());
}

const std::string& PlatformThread::GetName() { return t_thread_name; }

}  // namespace base
}  // namespace ks
