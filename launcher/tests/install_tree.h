// A scratch installation of the client for one test: the launcher's folder,
// an APPDATA folder with downloaded versions, a folder recorded in the
// registry, each optionally holding a version.ini and the stand-in
// programs. Its partner channel (cid) is unique to the tree, so the
// registry key it writes ("Software\Varnel\Kestro\" + cid) is its own; the
// key is removed with the tree.
//
// A program that still runs from the tree keeps its file, and so the tree,
// from being removed. The tree waits a little for its programs to end when
// it goes; stop the stand-in clients (StandinSignals) before that, e.g. by
// declaring the signals after the tree.
#ifndef KS_LAUNCHER_TESTS_INSTALL_TREE_H_
#define KS_LAUNCHER_TESTS_INSTALL_TREE_H_

#include <windows.h>

#include <string>
#include <vector>

#include "ks_test/scratch_dir.h"

namespace ks_launcher_test {

// Which stand-in programs a folder gets.
enum Programs : unsigned {
  kNoPrograms = 0,
  kClient = 1,   // kestro.exe
  kUpdater = 2,  // kestroupdate.exe
  kBoth = kClient | kUpdater,
};

// A text no other test of any process uses (for cids, oemids, uids).
std::wstring UniqueName(const wchar_t* stem);

// Ids of the running processes whose program file is `exe` (a full path,
// compared without regard to case).
std::vector<DWORD> ProcessesRunning(const std::wstring& exe);

class InstallTree {
 public:
  InstallTree();
  ~InstallTree();
  InstallTree(const InstallTree&) = delete;
  InstallTree& operator=(const InstallTree&) = delete;

  const std::wstring& cid() const { return cid_; }
  // Folders, each ending in a backslash.
  std::wstring app_dir() const { return root_.Join(L"app\\"); }
  std::wstring appdata() const { return root_.Join(L"appdata"); }
  std::wstring ver_dir() const;  // APPDATA\Varnel\kestro\ver\<cid>\ .
  std::wstring downloaded_dir(const std::wstring& version) const {
    return ver_dir() + version + L"\\";
  }
  std::wstring recorded_dir() const { return root_.Join(L"recorded\\"); }

  // Points this process's APPDATA at the tree and creates its
  // "\Varnel\kestro\ver\" folder, so nothing of the real one is read.
  void UseAppdata() const;

  // `version` empty: no version.ini. `section` is the INI section to write
  // (the tree's cid when empty).
  void AddLocal(const std::string& version, unsigned programs,
                const std::wstring& section = L"") const;
  // launch.ini announcing `version` and its folder with the programs.
  void AddDownloaded(const std::string& version, unsigned programs) const;
  // CurVerPath → recorded_dir() (written without its trailing backslash),
  // with a version.ini holding `version` when non-empty.
  void AddRecorded(const std::string& version, unsigned programs) const;
  // KSLauncher.exe and the runtime DLLs in app_dir().
  void AddLauncher() const;

  std::wstring launcher() const { return app_dir() + L"KSLauncher.exe"; }
  // The command line that starts launcher() with `args`.
  std::wstring LauncherCommand(const std::wstring& args) const;

 private:
  void PutPrograms(const std::wstring& dir, unsigned programs) const;
  void WriteIni(const std::wstring& path, const std::wstring& section, const std::string& key,
                const std::string& value) const;

  ks_test::ScratchDir root_;
  std::wstring cid_;
};

}  // namespace ks_launcher_test

#endif  // KS_LAUNCHER_TESTS_INSTALL_TREE_H_
