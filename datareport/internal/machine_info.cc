/*
 * Reads the primary display's current mode and the installed Internet Explorer version, and
 * formats both as the text fields a statistics request carries.
 */
#include "datareport/internal/machine_info.h"

#include <windows.h>

#include "datareport/internal/registry_value.h"

namespace kpg {

void ScreenFacts(std::wstring* size, std::wstring* colour_depth) {
  DEVMODEW mode = {};
  mode.dmSize = sizeof(mode);
  // When the mode cannot be read, the fixed "0.0" and "0" texts keep both fields non-empty.
  if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
    *size = std::to_wstring(mode.dmPelsWidth) + L"." + std::to_wstring(mode.dmPelsHeight);
    *colour_depth = std::to_wstring(mode.dmBitsPerPel);
  } else {
    *size = L"0.0";
    *colour_depth = L"0";
  }
}

std::wstring BrowserVersionName(const std::wstring& svc_update_version, const std::wstring& version) {
  const std::wstring& found = svc_update_version.empty() ? version : svc_update_version;
  if (found.empty()) return L"unknown";
  // find returns npos when there is no ".", and substr(0, npos) keeps the whole text, so "9" gives
  // "msie9.0".
  return L"msie" + found.substr(0, found.find(L'.')) + L".0";
}

std::wstring BrowserVersion() {
  const wchar_t kKey[] = L"SOFTWARE\\Microsoft\\Internet Explorer";
  const std::wstring svc = ReadRegistryString(HKEY_LOCAL_MACHINE, kKey, L"svcUpdateVersion", false);
  // Version is read only when svcUpdateVersion is empty, because BrowserVersionName ignores it
  // otherwise.
  const std::wstring version = svc.empty() ? ReadRegistryString(HKEY_LOCAL_MACHINE, kKey, L"Version", false) : L"";
  return BrowserVersionName(svc, version);
}

}  // namespace kpg
