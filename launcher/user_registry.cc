/*
 * Reads string values from the current user's registry under the Kestro key, using one
 * size-bounded reader and two wrappers that fall back to a default when the read fails.
 */
#include "launcher/user_registry.h"

#include <windows.h>

#include <vector>

namespace ks {
namespace launcher {

namespace {

const wchar_t kKestroKey[] = L"Software\\Varnel\\Kestro";

}  // namespace

bool ReadUserString(const std::wstring& subkey, const wchar_t* name, unsigned max_bytes,
                    std::wstring* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  // One element beyond `max_bytes` always stays free for a terminator; for example, 2048 bytes
  // give 1024 characters plus one.
  std::vector<wchar_t> buffer(max_bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD type = 0;
  // On input this is the capacity in bytes, and on output the bytes actually stored; a value
  // larger than the capacity makes the query fail rather than truncate.
  DWORD size = max_bytes;
  const LONG status =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // A stored string need not end in a terminator; the spare element does.
  buffer[size / sizeof(wchar_t)] = L'\0';
  value->assign(buffer.data());
  return true;
}

std::wstring ReadLastOemId() {
  std::wstring oemid;
  return ReadUserString(kKestroKey, L"szLastOemId", 2048, &oemid) ? oemid : L"0";
}

std::wstring ReadRecordedClientPath(const std::wstring& cid) {
  std::wstring path;
  // 520 bytes are 260 wide characters.
  return ReadUserString(std::wstring(kKestroKey) + L"\\" + cid, L"CurVerPath", 520, &path) ? path
                                                                                           : L"";
}

}  // namespace launcher
}  // namespace ks
