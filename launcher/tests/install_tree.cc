#include "install_tree.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "ks_test/bin_dir.h"
#include "ks_test/utf8.h"

namespace ks_launcher_test {

namespace {

std::wstring KestroKey(const std::wstring& cid) { return L"Software\\Varnel\\Kestro\\" + cid; }

void Copy(const std::wstring& from, const std::wstring& to) {
  ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << ks_test::Utf8(from) << " -> " << ks_test::Utf8(to);
}

void MakeDirs(const std::wstring& dir) {
  for (size_t at = dir.find(L'\\', 3); at != std::wstring::npos; at = dir.find(L'\\', at + 1))
    CreateDirectoryW(dir.substr(0, at).c_str(), nullptr);
}

}  // namespace

std::wstring UniqueName(const wchar_t* stem) {
  static std::atomic<unsigned> counter{0};
  return stem + std::to_wstring(GetCurrentProcessId()) + L"x" + std::to_wstring(counter++);
}

InstallTree::InstallTree() : cid_(UniqueName(L"c")) { MakeDirs(app_dir()); }

InstallTree::~InstallTree() { RegDeleteKeyW(HKEY_CURRENT_USER, KestroKey(cid_).c_str()); }

std::wstring InstallTree::ver_dir() const {
  return appdata() + L"\\Varnel\\kestro\\ver\\" + cid_ + L"\\";
}

void InstallTree::UseAppdata() const {
  MakeDirs(appdata() + L"\\Varnel\\kestro\\ver\\");
  SetEnvironmentVariableW(L"APPDATA", appdata().c_str());
}

void InstallTree::WriteIni(const std::wstring& path, const std::wstring& section,
                           const std::string& key, const std::string& value) const {
  const std::wstring relative = path.substr(root_.path().size());
  ASSERT_TRUE(
      root_.WriteFile(relative, "[" + ks_test::Utf8(section) + "]\r\n" + key + "=" + value + "\r\n"));
}

void InstallTree::PutPrograms(const std::wstring& dir, unsigned programs) const {
  MakeDirs(dir);
  if (programs & kClient) Copy(ks_test::BinPath(L"kestro.exe"), dir + L"kestro.exe");
  if (programs & kUpdater) Copy(ks_test::BinPath(L"kestroupdate.exe"), dir + L"kestroupdate.exe");
}

void InstallTree::AddLocal(const std::string& version, unsigned programs,
                           const std::wstring& section) const {
  PutPrograms(app_dir(), programs);
  if (!version.empty())
    WriteIni(app_dir() + L"ksrc\\version.ini", section.empty() ? cid_ : section, "localVer",
             version);
}

void InstallTree::AddDownloaded(const std::string& version, unsigned programs) const {
  WriteIni(ver_dir() + L"launch.ini", cid_, "newver", version);
  PutPrograms(downloaded_dir(ks_test::FromUtf8(version)), programs);
}

void InstallTree::AddRecorded(const std::string& version, unsigned programs) const {
  PutPrograms(recorded_dir(), programs);
  if (!version.empty()) WriteIni(recorded_dir() + L"ksrc\\version.ini", cid_, "localVer", version);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, KestroKey(cid_).c_str(), 0, nullptr,
                                           0, KEY_WRITE, nullptr, &key, nullptr));
  std::wstring path = recorded_dir();
  path.pop_back();
  RegSetValueExW(key, L"CurVerPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void InstallTree::AddLauncher() const {
  for (const wchar_t* file :
       {L"KSLauncher.exe", L"libstdc++-6.dll", L"libgcc_s_dw2-1.dll", L"libwinpthread-1.dll"})
    Copy(ks_test::BinPath(file), app_dir() + file);
}

}  // namespace ks_launcher_test
