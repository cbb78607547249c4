// The identifiers and the OS name on the machine the tests run on (Wine):
// well-formed, stable between runs, and the OS name following the Windows
// version Wine reports. Owns the registry caches (RESOURCE_LOCK
// registry_hkcu_kpg).
#include <gtest/gtest.h>

#include "datareport/internal/machine_identity.h"
#include "datareport/internal/system_hardware_sources.h"
#include "ks_test/bin_dir.h"
#include "ks_test/child_process.h"
#include "ks_test/scratch_dir.h"
#include "report_test_support.h"

namespace {

void ClearCaches() {
  for (const wchar_t* key : {kpg::kMidKey, kpg::kMidCopyKey, kpg::kTalloMidKey}) {
    kpg_test::DeleteRegistryTree(HKEY_CURRENT_USER, key);
  }
}

TEST(SystemIdentityTest, ProcessorSignatureIsRead) {
  kpg::SystemHardwareSources hardware;
  uint32_t eax = 0, edx = 0;
  hardware.Cpuid1(&eax, &edx);
  EXPECT_NE(0u, eax & 0xFFFF);
  EXPECT_NE(0u, edx);
}

TEST(SystemIdentityTest, IdentifiersAreWellFormedAndStable) {
  ClearCaches();
  kpg::SystemHardwareSources hardware;
  const std::string mid = kpg_test::Utf8(kpg::GetMidFrom(hardware));
  const std::string tallo_mid = kpg_test::Utf8(kpg::GetTalloMidFrom(hardware));
  EXPECT_TRUE(kpg_test::IsLowerHex32(mid)) << mid;
  EXPECT_TRUE(kpg_test::IsLowerHex32(tallo_mid.substr(0, 32)) &&
              (tallo_mid.size() == 32 || tallo_mid.substr(32) == "-"))
      << tallo_mid;

  ClearCaches();  // computed again from the hardware: the same values
  EXPECT_EQ(mid, kpg_test::Utf8(kpg::GetMidFrom(hardware)));
  EXPECT_EQ(tallo_mid, kpg_test::Utf8(kpg::GetTalloMidFrom(hardware)));
  ClearCaches();
}

// Wine reports the Windows version set for a program name under
// HKCU\Software\Wine\AppDefaults\<name>\Version; only the probe sees it.
// (Wine 8 gives "win7" the server product type and "win2008r2" the
// workstation one, so those two are left out.)
TEST(OsDescriptionSystemTest, FollowsTheReportedWindowsVersion) {
  const wchar_t kProbeKey[] = L"Software\\Wine\\AppDefaults\\kpg_os_probe.exe";
  const struct {
    const wchar_t* wine_version;
    const char* name;
  } kCases[] = {
      {L"win10", "Windows10"},  {L"win81", "Windows8.1"}, {L"win8", "Windows8"},
      {L"win2008", "Windows2008"}, {L"vista", "WindowsVista"}, {L"winxp", "WindowsXP"},
  };
  ks_test::ScratchDir scratch;
  for (const auto& c : kCases) {
    kpg_test::SetRegistryString(HKEY_CURRENT_USER, kProbeKey, L"Version", c.wine_version);
    const std::wstring out = scratch.Join(L"os.txt");
    const int code = ks_test::RunChild(
        ks_test::QuoteArg(ks_test::BinPath(L"kpg_os_probe.exe")) + L" " + ks_test::QuoteArg(out), 60000);
    std::string name;
    EXPECT_EQ(0, code) << kpg_test::Utf8(c.wine_version);
    EXPECT_TRUE(scratch.ReadFile(L"os.txt", &name));
    EXPECT_EQ(c.name, name) << kpg_test::Utf8(c.wine_version);
  }
  kpg_test::DeleteRegistryTree(HKEY_CURRENT_USER, kProbeKey);
}

}  // namespace
