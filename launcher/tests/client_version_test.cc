// Which installed client the launcher starts.
#include "launcher/client_version.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include "install_tree.h"
#include "ks_test/bin_dir.h"
#include "ks_test/scratch_dir.h"
#include "ks_test/utf8.h"

namespace ks {
namespace launcher {
namespace {

using ks_launcher_test::InstallTree;
using ks_launcher_test::kBoth;
using ks_launcher_test::kClient;
using ks_launcher_test::kNoPrograms;
using ks_launcher_test::kUpdater;

TEST(ParseVersionTest, Table) {
  const struct {
    const wchar_t* text;
    uint32_t version;
  } cases[] = {
      {L"4.1.0.12", 0x0401000C},        {L"1.2", 0x01020000},         {L"", 0},
      {L"1.256", 0x02000000},           {L"1..2", 0x01000200},        {L".5", 0x00050000},
      {L"1.2.3.4.5", 0x01020304},       {L"4.1.0.12abc", 0x0401000C}, {L"x.1", 0x00010000},
      {L"255.255.255.255", 0xFFFFFFFF}, {L"1.2.3.256", 0x01020400},   {L"7", 0x07000000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.version, parseVersion(c.text)) << ks_test::Utf8(c.text);
}

// The folder a case expects SelectClientVersion to choose for the client.
enum class Chosen { kLocal, kDownloaded, kRecorded };

// One install location: the version text written for it and the programs the install tree puts
// there (kClient, kUpdater, kBoth or kNoPrograms).
struct Candidate {
  std::string version;  // "" : no version file
  unsigned programs;
};

struct SelectionCase {
  const char* what;
  Candidate local;
  Candidate downloaded;  // version "" : no launch.ini
  Candidate recorded;    // version "" and no programs: no registry value
  Chosen chosen;
};

// Names the case in test listings.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.what; }

class SelectClientVersionTest : public testing::TestWithParam<SelectionCase> {};

// Builds the three candidates, runs the selection and checks both the reported versions and the
// chosen folder.
TEST_P(SelectClientVersionTest, ChoosesTheFolder) {
  const SelectionCase& c = GetParam();
  InstallTree tree;
  tree.UseAppdata();
  tree.AddLocal(c.local.version, c.local.programs);
  if (!c.downloaded.version.empty())
    tree.AddDownloaded(c.downloaded.version, c.downloaded.programs);
  if (!c.recorded.version.empty() || c.recorded.programs)
    tree.AddRecorded(c.recorded.version, c.recorded.programs);

  HMODULE shell = nullptr;
  const ClientVersions v = SelectClientVersion(tree.cid(), tree.app_dir(), &shell);
  EXPECT_EQ(nullptr, shell) << "the APPDATA folder exists, the shell is not asked";
  EXPECT_EQ(parseVersion(ks_test::FromUtf8(c.local.version)), v.v_app);
  EXPECT_EQ(tree.ver_dir(), v.ver_dir);
  const std::wstring newver = ks_test::FromUtf8(c.downloaded.version);
  EXPECT_EQ(newver, v.newver);
  // Turns the expected choice into the folder path the tree created for it.
  const std::wstring expected = c.chosen == Chosen::kLocal        ? tree.app_dir()
                                : c.chosen == Chosen::kDownloaded ? tree.downloaded_dir(newver)
                                                                  : tree.recorded_dir();
  EXPECT_EQ(expected, v.client_dir);
}

const std::string kNone;
// clang-format off
const SelectionCase kSelectionCases[] = {
    {"a newer downloaded version wins", {"4.1.0.12", kBoth}, {"4.1.0.13", kBoth}, {kNone, kNoPrograms},
     Chosen::kDownloaded},
    {"a downloaded winner without its client falls back to the local copy, not the recorded one",
     {"4.1.0.10", kBoth}, {"4.1.0.13", kUpdater}, {"4.1.0.12", kBoth}, Chosen::kLocal},
    {"recorded ties local: recorded", {"4.1.0.12", kBoth}, {kNone, kNoPrograms}, {"4.1.0.12", kBoth},
     Chosen::kRecorded},
    {"downloaded ties recorded: downloaded", {"4.1.0.12", kBoth}, {"4.1.0.13", kBoth},
     {"4.1.0.13", kBoth}, Chosen::kDownloaded},
    {"downloaded ties local: downloaded", {"4.1.0.13", kBoth}, {"4.1.0.13", kClient},
     {kNone, kNoPrograms}, Chosen::kDownloaded},
    {"the newest recorded copy wins", {"4.1.0.12", kBoth}, {"4.1.0.11", kBoth}, {"4.2", kBoth},
     Chosen::kRecorded},
    {"a recorded winner without its client falls back to the local copy", {"4.1.0.12", kBoth},
     {"4.1.0.11", kBoth}, {"4.2", kUpdater}, Chosen::kLocal},
    {"the newest local copy wins", {"5.0", kBoth}, {"4.9", kBoth}, {"4.9.1", kBoth}, Chosen::kLocal},
    {"nothing installed anywhere: the local folder", {kNone, kNoPrograms}, {kNone, kNoPrograms},
     {kNone, kNoPrograms}, Chosen::kLocal},
    {"a recorded copy without version.ini counts as version 0", {"1.0", kBoth}, {kNone, kNoPrograms},
     {kNone, kBoth}, Chosen::kLocal},
    {"1.256 carries into the top byte and beats 1.255.9", {"1.256", kBoth}, {"1.255.9", kBoth},
     {kNone, kNoPrograms}, Chosen::kLocal},
    {"1.256 ties 2: downloaded", {"1.256", kBoth}, {"2", kBoth}, {kNone, kNoPrograms},
     Chosen::kDownloaded},
    {"1..2 is 1.0.2 and beats 1.0.1", {"1..2", kBoth}, {"1.0.1", kBoth}, {kNone, kNoPrograms},
     Chosen::kLocal},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, SelectClientVersionTest, testing::ValuesIn(kSelectionCases),
                         [](const testing::TestParamInfo<SelectionCase>& info) {
                           // Cases are named by index because their descriptions contain blanks,
                           // which gtest test names cannot hold.
                           return "Case" + std::to_string(info.index);
                         });

// The local version file is written under section "98" instead of the tree's own channel, so the
// local copy reads as 0. The recorded 1.0 (0x01000000) therefore wins.
TEST(SelectClientVersionTest, OtherPartnerSectionsAreNotRead) {
  InstallTree tree;
  tree.UseAppdata();
  tree.AddLocal("9.0", kBoth, L"98");  // a section of another partner channel
  tree.AddRecorded("1.0", kBoth);
  HMODULE shell = nullptr;
  const ClientVersions v = SelectClientVersion(tree.cid(), tree.app_dir(), &shell);
  EXPECT_EQ(0u, v.v_app);
  EXPECT_EQ(0x01000000u, v.v_cur);
  EXPECT_EQ(tree.recorded_dir(), v.client_dir);
}

// An empty "CurVerPath" names no folder: read literally it would start a
// kestro.exe from whatever folder is current.
TEST(SelectClientVersionTest, EmptyRecordedPathIsNoCandidate) {
  InstallTree tree;
  tree.UseAppdata();
  tree.AddLocal("1.0", kBoth);
  tree.AddRecorded("", kNoPrograms);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_CURRENT_USER, (L"Software\\Varnel\\Kestro\\" + tree.cid()).c_str(),
                          0, KEY_WRITE, &key));
  // A size of sizeof(wchar_t) bytes stores only the terminator, so the value exists but is empty.
  RegSetValueExW(key, L"CurVerPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                 sizeof(wchar_t));
  RegCloseKey(key);

  // If the empty path were taken as the current folder, this 9.0 copy would beat the local 1.0 and
  // be chosen.
  InstallTree current;  // the current folder, with a newer client in it
  current.AddLocal("9.0", kBoth, tree.cid());
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(current.app_dir().c_str()));
  HMODULE shell = nullptr;
  const ClientVersions v = SelectClientVersion(tree.cid(), tree.app_dir(), &shell);
  // The current folder is restored before any check, so later tests run in the folder they started
  // in.
  SetCurrentDirectoryW(before);
  EXPECT_EQ(L"", v.cur_dir);
  EXPECT_EQ(0u, v.v_cur);
  EXPECT_EQ(tree.app_dir(), v.client_dir);
}

// Without "\Varnel\kestro\ver\" below the APPDATA of the environment the
// shell's roaming folder is asked; the test uses a partner channel of its
// own there and removes it afterwards.
TEST(SelectClientVersionTest, MissingAppdataFolderFallsBackToTheShellFolder) {
  InstallTree tree;
  // APPDATA now points at a folder that exists but has no ver subfolder, which forces the shell
  // fallback.
  SetEnvironmentVariableW(L"APPDATA", tree.appdata().c_str());  // exists, but not its ver folder
  tree.AddLocal("1.0", kBoth);

  wchar_t roaming[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, roaming, 26, FALSE));
  const std::wstring ver_dir =
      std::wstring(roaming) + L"\\Varnel\\kestro\\ver\\" + tree.cid() + L"\\";
  const std::wstring version_dir = ver_dir + L"2.0\\";
  // SHCreateDirectoryExW returns 0 only when it created the folder, so an existing folder fails
  // this assertion.
  ASSERT_EQ(0, SHCreateDirectoryExW(nullptr, version_dir.c_str(), nullptr));
  // The launch.ini under the channel's section names "2.0" as the downloaded version.
  WritePrivateProfileStringW(tree.cid().c_str(), L"newver", L"2.0",
                             (ver_dir + L"launch.ini").c_str());
  // The test binary's kestro.exe is copied in so the downloaded candidate has its client program.
  CopyFileW(ks_test::BinPath(L"kestro.exe").c_str(), (version_dir + L"kestro.exe").c_str(), FALSE);

  HMODULE shell = nullptr;
  const ClientVersions v = SelectClientVersion(tree.cid(), tree.app_dir(), &shell);
  // The roaming folder is removed before the checks, so a failed expectation still leaves nothing
  // behind.
  ks_test::RemoveTree(ver_dir);
  // A module is handed back only when the shell was consulted, and the caller frees it.
  EXPECT_NE(nullptr, shell);
  if (shell) FreeLibrary(shell);
  EXPECT_EQ(ver_dir, v.ver_dir);
  EXPECT_EQ(version_dir, v.client_dir);
}

}  // namespace
}  // namespace launcher
}  // namespace ks
