#include "launcher/client_presence.h"

#include <windows.h>

#include <algorithm>

#include "launcher/object_directory.h"

namespace ks {
namespace launcher {

std::wstring LauncherMutexName(const std::wstring& oemid) {
  return L"Global\\kslaunchermutex-" + oemid;
}

std::wstring ClientEndpointName(const std::wstring& oemid, const std::wstring& uid) {
  std::wstring name = L"kestro-" + oemid;
  if (!uid.empty()) name += L"-" + uid;
  return name;
}

std::wstring ClientMutexName(const std::wstring& oemid, const std::wstring& uid) {
  return L"Global\\" + ClientEndpointName(oemid, uid);
}

bool isClientRunning(const std::wstring& mutex_name) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
  if (!mutex) return false;
  const bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
  CloseHandle(mutex);
  return exists;
}

bool WaitForClientPresence(HANDLE process, const std::wstring& mutex_name, DWORD limit_ms) {
  // No notification exists for a name being created, so the name is looked
  // up again after each short wait on the process.
  constexpr DWORD kLookAgainMs = 10;
  const DWORD started = GetTickCount();
  for (;;) {
    if (HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutex_name.c_str())) {
      CloseHandle(mutex);
      return true;
    }
    const DWORD waited = GetTickCount() - started;
    if (waited >= limit_ms) return false;
    // A process that ends never takes the name.
    if (WaitForSingleObject(process, std::min(limit_ms - waited, kLookAgainMs)) != WAIT_TIMEOUT)
      return false;
  }
}

std::wstring findRunningClientUid(const std::wstring& oemid) {
  const std::wstring prefix = L"kestro-" + oemid + L"-";
  const std::wstring name = FindObjectNameContaining(L"\\BaseNamedObjects", prefix);
  const size_t at = name.find(prefix);
  return at == std::wstring::npos ? std::wstring() : name.substr(at + prefix.size());
}

}  // namespace launcher
}  // namespace ks
