#include "launcher/client_presence.h"

#include <windows.h>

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

std::wstring findRunningClientUid(const std::wstring& oemid) {
  const std::wstring prefix = L"kestro-" + oemid + L"-";
  const std::wstring name = FindObjectNameContaining(L"\\BaseNamedObjects", prefix);
  const size_t at = name.find(prefix);
  return at == std::wstring::npos ? std::wstring() : name.substr(at + prefix.size());
}

}  // namespace launcher
}  // namespace ks
