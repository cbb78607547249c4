/*
 * Builds a scratch installation for one test on disk and in the current user's registry hive, and
 * cleans up what it wrote when it is destroyed. The constructor draws a cid that is unique across
 * processes and creates the launcher folder. The Add* methods copy built programs from the test
 * binary folder into chosen folders through PutPrograms, and write one-section INI files through
 * WriteIni; AddRecorded also stores the recorded folder under the cid's registry key. UseAppdata
 * must run before anything reads APPDATA, so that the downloaded-version folder resolves inside
 * the tree. The destructor deletes the registry key, then waits under one shared deadline for
 * every process whose image lies under the tree root.
 */
#include "install_tree.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <atomic>

#include "ks_test/bin_dir.h"
#include "ks_test/child_process.h"
#include "ks_test/utf8.h"

namespace ks_launcher_test {

namespace {

// Registry subkey under HKEY_CURRENT_USER for one channel. The cid comes from UniqueName, so each
// tree gets its own key and never writes into another tree's key.
std::wstring KestroKey(const std::wstring& cid) { return L"Software\\Varnel\\Kestro\\" + cid; }

// The target is overwritten if it exists, because bFailIfExists is FALSE. ASSERT_TRUE inside a
// void helper returns only from this helper: the test is marked failed but the caller keeps
// running.
void Copy(const std::wstring& from, const std::wstring& to) {
  ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE))
      << ks_test::Utf8(from) << " -> " << ks_test::Utf8(to);
}

// Creates each ancestor folder of `dir` up to its last backslash, shallowest first, and ignores
// failures such as folders that already exist. The search starts at index 3 to skip the drive
// root. For example, "C:\t\app\" creates "C:\t" and then "C:\t\app". A path without a trailing
// backslash leaves its last component uncreated.
void MakeDirs(const std::wstring& dir) {
  for (size_t at = dir.find(L'\\', 3); at != std::wstring::npos; at = dir.find(L'\\', at + 1))
    CreateDirectoryW(dir.substr(0, at).c_str(), nullptr);
}

// Ids of the running processes whose program file's full path satisfies
// `match`.
template <typename Match>
std::vector<DWORD> ProcessesWhere(Match match) {
  std::vector<DWORD> pids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // A failed snapshot gives an empty list rather than an error.
  if (snapshot == INVALID_HANDLE_VALUE) return pids;
  PROCESSENTRY32W entry = {};
  // Process32FirstW needs dwSize set to the structure size before the first call.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    // Processes that cannot be opened for a limited query are skipped, so the result covers only
    // processes that can be opened.
    if (!process) continue;
    wchar_t path[MAX_PATH * 2];
    // The size goes in as a count of characters. On success it comes back as the path length
    // without the terminator, which is why the string is built from (path, size).
    DWORD size = MAX_PATH * 2;
    if (QueryFullProcessImageNameW(process, 0, path, &size) && match(std::wstring(path, size)))
      pids.push_back(entry.th32ProcessID);
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return pids;
}

// Cleanup only: how long a tree waits for the programs still running from
// it before it is removed.
constexpr DWORD kProgramsEndMs = 10000;

}  // namespace

// Whole paths are compared, ignoring case, so a program with the same file name in another folder
// is not counted.
std::vector<DWORD> ProcessesRunning(const std::wstring& exe) {
  return ProcessesWhere(
      [&](const std::wstring& image) { return _wcsicmp(image.c_str(), exe.c_str()) == 0; });
}

std::wstring UniqueName(const wchar_t* stem) {
  // The counter is atomic so concurrent callers in one process get distinct numbers, and the
  // process id keeps names distinct across processes. For example, stem "c" in process 4242 gives
  // "c4242x2" on its third call, because counter++ yields the old value.
  static std::atomic<unsigned> counter{0};
  return stem + std::to_wstring(GetCurrentProcessId()) + L"x" + std::to_wstring(counter++);
}

// app_dir() depends only on root_, which is declared before cid_ and so is constructed first.
// MakeDirs creates "app" itself because app_dir() ends in a backslash.
InstallTree::InstallTree() : cid_(UniqueName(L"c")) { MakeDirs(app_dir()); }

InstallTree::~InstallTree() {
  // The result is ignored, so a tree that never called AddRecorded, and so has no key, is
  // destroyed without error.
  RegDeleteKeyW(HKEY_CURRENT_USER, KestroKey(cid_).c_str());
  // The stand-in clients were told to stop before this and the updaters
  // end by themselves; a file still in use would keep the tree on disk.
  const std::wstring& root = root_.path();
  // root_ is destroyed only after this body returns, so these waits finish before the scratch
  // folder goes. All waits share one deadline: the whole cleanup waits at most about
  // kProgramsEndMs, and once the deadline passes each remaining wait is a zero-timeout poll.
  const ULONGLONG deadline = GetTickCount64() + kProgramsEndMs;
  for (DWORD pid : ProcessesWhere([&](const std::wstring& image) {
         // A case-insensitive prefix match on the tree root, so a process whose image lies
         // anywhere under the tree counts.
         return _wcsnicmp(image.c_str(), root.c_str(), root.size()) == 0;
       })) {
    // SYNCHRONIZE is the only right needed to wait. A process that has already exited, or that
    // cannot be opened, is skipped.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) continue;
    const ULONGLONG now = GetTickCount64();
    WaitForSingleObject(process, now < deadline ? static_cast<DWORD>(deadline - now) : 0);
    CloseHandle(process);
  }
}

std::wstring InstallTree::ver_dir() const {
  return appdata() + L"\\Varnel\\kestro\\ver\\" + cid_ + L"\\";
}

void InstallTree::UseAppdata() const {
  MakeDirs(appdata() + L"\\Varnel\\kestro\\ver\\");
  // This changes the environment of the whole test process, not just this tree, and nothing here
  // restores the previous value.
  SetEnvironmentVariableW(L"APPDATA", appdata().c_str());
}

void InstallTree::WriteIni(const std::wstring& path, const std::wstring& section,
                           const std::string& key, const std::string& value) const {
  // `path` must start with the tree root. The prefix is stripped by length only, so
  // root_.WriteFile receives a path relative to the root.
  const std::wstring relative = path.substr(root_.path().size());
  // The file holds one section with one key. For example, section "c1x0", key "localVer" and value
  // "1.0" give "[c1x0]\r\nlocalVer=1.0\r\n".
  ASSERT_TRUE(root_.WriteFile(
      relative, "[" + ks_test::Utf8(section) + "]\r\n" + key + "=" + value + "\r\n"));
}

void InstallTree::PutPrograms(const std::wstring& dir, unsigned programs) const {
  // The folder is created first because CopyFileW does not create missing directories. `dir` must
  // end in a backslash, since file names are appended to it directly.
  MakeDirs(dir);
  if (programs & kClient) Copy(ks_test::BinPath(L"kestro.exe"), dir + L"kestro.exe");
  if (programs & kUpdater) Copy(ks_test::BinPath(L"kestroupdate.exe"), dir + L"kestroupdate.exe");
}

void InstallTree::AddLocal(const std::string& version, unsigned programs,
                           const std::wstring& section) const {
  PutPrograms(app_dir(), programs);
  // An empty version writes no version.ini and leaves only the programs.
  if (!version.empty())
    WriteIni(app_dir() + L"ksrc\\version.ini", section.empty() ? cid_ : section, "localVer",
             version);
}

void InstallTree::AddDownloaded(const std::string& version, unsigned programs) const {
  // The launch.ini names the version under the cid's section, using the key newver.
  WriteIni(ver_dir() + L"launch.ini", cid_, "newver", version);
  // The version text becomes a folder name: "2.0" gives ver_dir() + "2.0\".
  PutPrograms(downloaded_dir(ks_test::FromUtf8(version)), programs);
}

void InstallTree::AddRecorded(const std::string& version, unsigned programs) const {
  PutPrograms(recorded_dir(), programs);
  if (!version.empty()) WriteIni(recorded_dir() + L"ksrc\\version.ini", cid_, "localVer", version);
  HKEY key = nullptr;
  // Creates or opens the cid's key. If this fails, ASSERT_EQ returns from the helper and no value
  // is written.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, KestroKey(cid_).c_str(), 0, nullptr,
                                           0, KEY_WRITE, nullptr, &key, nullptr));
  std::wstring path = recorded_dir();
  // The trailing backslash is dropped, so the stored path ends in "recorded" rather than
  // "recorded\".
  path.pop_back();
  RegSetValueExW(key, L"CurVerPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

std::wstring InstallTree::LauncherCommand(const std::wstring& args) const {
  // The launcher path is quoted so that spaces in the scratch root cannot split it; `args` is
  // appended as given, unquoted.
  return ks_test::QuoteArg(launcher()) + L" " + args;
}

void InstallTree::AddLauncher() const {
  // The DLLs are copied beside KSLauncher.exe, so Windows finds them in the application's own
  // folder when it loads the program.
  for (const wchar_t* file :
       {L"KSLauncher.exe", L"libstdc++-6.dll", L"libgcc_s_dw2-1.dll", L"libwinpthread-1.dll"})
    Copy(ks_test::BinPath(file), app_dir() + file);
}

}  // namespace ks_launcher_test
