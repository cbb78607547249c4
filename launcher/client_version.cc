/*
 * Chooses which installed client copy to start for a channel. SelectClientVersion reads a version
 * for the local, downloaded and recorded copies from INI files and fills a ClientVersions.
 * ChooseClientDir then picks the folder from those numbers and checks that kestro.exe is there.
 * The downloaded versions are looked for under APPDATA first, and under the shell's
 * application-data folder only when that is missing.
 */
#include "launcher/client_version.h"

#include <io.h>

#include <cwchar>

#include "base/module_export.h"
#include "launcher/user_registry.h"

namespace ks {
namespace launcher {

namespace {

const wchar_t kVerSubdir[] = L"\\Varnel\\kestro\\ver\\";
// Passed as the folder id to SHGetSpecialFolderPathW.
const int kCsidlAppData = 26;  // the roaming application-data folder

// The downloaded-versions folder of all partner channels.
std::wstring DownloadedVersionsRoot(HMODULE* shell_library) {
  wchar_t appdata[MAX_PATH] = L"";
  const DWORD n = GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
  // A value that did not fit leaves the buffer unusable, so it is treated as empty.
  if (n >= MAX_PATH) appdata[0] = L'\0';
  const std::wstring from_env = std::wstring(appdata) + kVerSubdir;
  if (PathExists(from_env)) return from_env;

  if (!*shell_library) *shell_library = LoadLibraryW(L"shell32.dll");
  // Each fallback failure returns the APPDATA path, whether or not it exists.
  if (!*shell_library) return from_env;
  using GetFolderFn = BOOL(WINAPI*)(HWND, LPWSTR, int, BOOL);
  const auto get_folder =
      base::GetExport<GetFolderFn>(*shell_library, "SHGetSpecialFolderPathW");
  wchar_t folder[MAX_PATH] = L"";
  if (!get_folder || !get_folder(nullptr, folder, kCsidlAppData, FALSE)) return from_env;
  return std::wstring(folder) + kVerSubdir;
}

}  // namespace

uint32_t parseVersion(const std::wstring& text) {
  uint32_t version = 0;
  int shift = 24;
  size_t start = 0;
  // The shift goes 24, 16, 8, 0 and then below zero, so at most four parts count: "1.2.3.4.5"
  // ignores the 5.
  while (shift >= 0) {
    const size_t dot = text.find(L'.', start);
    const std::wstring part =
        text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
    if (!part.empty())
      version += static_cast<uint32_t>(wcstoul(part.c_str(), nullptr, 10)) << shift;
    if (dot == std::wstring::npos) break;
    start = dot + 1;
    shift -= 8;
  }
  return version;
}

std::wstring readVersionIni(const std::wstring& file, const std::wstring& section,
                            const wchar_t* key) {
  wchar_t value[100] = L"";
  // n is the number of characters copied, so a value longer than 99 characters comes back cut
  // short.
  const DWORD n = GetPrivateProfileStringW(section.c_str(), key, L"", value, 100, file.c_str());
  return n ? std::wstring(value, n) : std::wstring();
}

bool PathExists(const std::wstring& path) { return _waccess(path.c_str(), 0) == 0; }

std::wstring ExecutableDir() {
  wchar_t path[MAX_PATH] = L"";
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring exe(path, n);
  const size_t slash = exe.rfind(L'\\');
  return slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash + 1);
}

std::wstring ChooseClientDir(const ClientVersions& v) {
  // With no INI found anywhere, all three versions are 0 and newver is empty, so this branch looks
  // in ver_dir plus one more backslash and uses app_dir if kestro.exe is not there.
  if (v.v_new >= v.v_app && v.v_new >= v.v_cur) {
    const std::wstring dir = v.ver_dir + v.newver + L"\\";
    return PathExists(dir + L"kestro.exe") ? dir : v.app_dir;
  }
  // This line runs only when v_new is below v_app or v_cur. An empty cur_dir has v_cur 0, so here
  // it always fails v_cur >= v_app and never reaches the relative "kestro.exe" check.
  if (v.v_cur >= v.v_app) return PathExists(v.cur_dir + L"kestro.exe") ? v.cur_dir : v.app_dir;
  return v.app_dir;
}

ClientVersions SelectClientVersion(const std::wstring& cid, const std::wstring& app_dir,
                                   HMODULE* shell_library) {
  ClientVersions v;
  v.app_dir = app_dir;

  const std::wstring local_ini = app_dir + L"ksrc\\version.ini";
  // A missing local INI leaves v_app at 0, so any other copy with a known version wins.
  if (PathExists(local_ini)) v.v_app = parseVersion(readVersionIni(local_ini, cid, L"localVer"));

  v.ver_dir = DownloadedVersionsRoot(shell_library) + cid + L"\\";
  const std::wstring launch_ini = v.ver_dir + L"launch.ini";
  if (PathExists(launch_ini)) {
    v.newver = readVersionIni(launch_ini, cid, L"newver");
    v.v_new = parseVersion(v.newver);
  }

  // An empty recorded folder names no candidate: taken literally it would
  // make "kestro.exe" relative to whatever the current folder is.
  v.cur_dir = ReadRecordedClientPath(cid);
  if (!v.cur_dir.empty()) {
    // The trailing backslash lets the file names below be appended directly.
    if (v.cur_dir.back() != L'\\') v.cur_dir += L'\\';
    const std::wstring recorded_ini = v.cur_dir + L"ksrc\\version.ini";
    if (PathExists(recorded_ini))
      v.v_cur = parseVersion(readVersionIni(recorded_ini, cid, L"localVer"));
  }

  v.client_dir = ChooseClientDir(v);
  return v;
}

}  // namespace launcher
}  // namespace ks
