// The machine identifiers and their registry caches, with hardware values
// fed in. These tests own the caches under HKEY_CURRENT_USER of the prefix
// (ctest RESOURCE_LOCK registry_hkcu_kpg).
#include "datareport/internal/machine_identity.h"

#include <gtest/gtest.h>

#include "datareport/internal/hardware_pieces.h"
#include "fake_hardware.h"
#include "report_test_support.h"

namespace {

using kpg_test::FakeHardware;
using kpg_test::IdentifyAnswer;
using kpg_test::Utf8;

// FakeWmi answers by exact query text and returns no objects for any other text. These strings
// must therefore equal the queries the identity code issues, or that piece silently drops out of
// the expected digest.
constexpr wchar_t kLogicalDisk[] = L"SELECT * FROM Win32_LogicalDisk";
constexpr wchar_t kOperatingSystem[] = L"SELECT * FROM Win32_OperatingSystem";
constexpr wchar_t kDiskDrive[] = L"SELECT * FROM Win32_DiskDrive";
constexpr wchar_t kSound[] = L"SELECT * FROM Win32_SoundDevice";
constexpr wchar_t kVideo[] = L"SELECT * FROM Win32_VideoController";
constexpr wchar_t kNetworkAdapter[] = L"SELECT * FROM Win32_NetworkAdapter";
constexpr wchar_t kIdeScsiDrives[] =
    L"SELECT * FROM Win32_DiskDrive WHERE InterfaceType = 'IDE' OR InterfaceType = 'SCSI'";
constexpr wchar_t kBios[] = L"SELECT * FROM Win32_BIOS";
constexpr wchar_t kBaseBoard[] = L"SELECT * FROM Win32_BaseBoard";

class MachineIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Caches are cleared first, so a value left by an earlier test or run cannot be returned in
    // place of a computed one.
    ClearCaches();
    hw.netbios = {{3, std::string("\x00\x1a\x2b\x3c\x4d\x5e", 6)}};
    hw.ip_helper = {{9, std::string("\x10\x20\x30\x40\x50\x60", 6)}};
    // The empty second object adds nothing, and "1a2b-3c4d" normalises to "1A2B3C4D" in the
    // expected text.
    hw.wmi[kLogicalDisk] = {{L"1a2b-3c4d"}, {}};
    hw.wmi[kOperatingSystem] = {{L"00330-80000"}};
    hw.wmi[kDiskDrive] = {{L"IDE\\Disk_1"}};
    hw.wmi[kSound] = {{L"HDAUDIO\\func_01"}};
    hw.wmi[kVideo] = {{L"PCI\\VEN_1234"}};
    // Only the two PCI ids, whatever their case, lead to a permanent-address lookup. The ROOT id
    // is skipped.
    hw.wmi[kNetworkAdapter] = {{L"PCI\\VEN_8086&DEV_1"}, {L"ROOT\\NET\\0000"}, {L"pci\\ven_10ec"}};
    // The keys are the NdisDevicePath of each id. The lower-case id keeps its case in the path, so
    // its lookup only matches in this form.
    hw.permanent_addresses[L"\\\\.\\PCI#VEN_8086&DEV_1#{ad498944-762f-11d0-8dcb-00c04fc3358c}"] =
        std::string("\x52\x54\x00\x12\x34\x56", 6);
    hw.permanent_addresses[L"\\\\.\\pci#ven_10ec#{ad498944-762f-11d0-8dcb-00c04fc3358c}"] =
        std::string("\x08\x00\x27\xaa\xbb\xcc", 6);
    hw.wmi[kIdeScsiDrives] = {{L"WDC WD10", L"WD-123 "}};
    hw.wmi[kBios] = {{L"American Megatrends", L"System Serial"}};
    hw.wmi[kBaseBoard] = {{L"ASUSTeK", L"P8Z77-V", L"1234-5"}};
    hw.smart = {IdentifyAnswer("SN1", "Disk One")};
    // Only the first firmware candidate is filled, giving kFirmware.
    hw.firmware = std::string(0xFFFF, '\0');
    hw.firmware.replace(0xEC71, 8, "12/31/99");
  }
  void TearDown() override { ClearCaches(); }

  static void ClearCaches() {
    for (const wchar_t* key : {kpg::kMidKey, kpg::kMidCopyKey, kpg::kTalloMidKey}) {
      kpg_test::DeleteRegistryTree(HKEY_CURRENT_USER, key);
    }
  }
  static std::wstring CachedMid(const wchar_t* key) {
    return kpg_test::GetRegistryString(HKEY_CURRENT_USER, key, L"mid");
  }
  static std::string CachedTalloMid() {
    return kpg_test::GetRegistryNarrowString(HKEY_CURRENT_USER, kpg::kTalloMidKey, "mid_2");
  }

  // The texts the fake hardware above yields, written out by hand.
  static constexpr char kProcessor[] = "06a9bfebfbff";
  // Adapter 3 gives "03" plus its six bytes. The IP helper list is not used while NetBIOS works.
  static constexpr char kNetbios[] = "03001A2B3C4D5E";
  static constexpr char kDisk[] = "enOksiD1NS";  // "SN1" + "Disk One" reversed, no spaces
  static constexpr char kFirmware[] = "12/31/99";

  FakeHardware hw;
};

TEST_F(MachineIdentityTest, MidUnderTheFirstKeyIsReturnedAsItIs) {
  kpg_test::SetRegistryString(HKEY_CURRENT_USER, kpg::kMidKey, L"mid", L"Not A Digest!");
  // A cached mid is returned unchanged, with no format check.
  EXPECT_EQ(L"Not A Digest!", kpg::GetMidFrom(hw));
  EXPECT_EQ(0, hw.calls) << "a cached mid must not touch the hardware";
}

TEST_F(MachineIdentityTest, MidUnderTheSecondKeyIsUsedWhenTheFirstHasNone) {
  kpg_test::SetRegistryString(HKEY_CURRENT_USER, kpg::kMidCopyKey, L"mid", L"second-copy");
  EXPECT_EQ(L"second-copy", kpg::GetMidFrom(hw));
  EXPECT_EQ(0, hw.calls);
  EXPECT_EQ(L"", CachedMid(kpg::kMidKey));  // not copied back
}

TEST_F(MachineIdentityTest, MidIsTheDigestOfAllPiecesAndIsCachedUnderBothKeys) {
  // The pieces in order are processor, NetBIOS, logical disk, operating system, disk drive, sound,
  // video, disk identify and firmware. Neither the network adapters nor the BIOS or baseboard
  // enter the mid.
  const std::string raw = std::string(kProcessor) + kNetbios + "1A2B3C4D" + "0033080000" + "IDEDISK1" +
                          "HDAUDIOFUNC01" + "PCIVEN1234" + kDisk + kFirmware;
  const std::wstring mid = kpg::GetMidFrom(hw);
  EXPECT_EQ(kpg_test::CryptMd5Hex(raw), Utf8(mid));
  EXPECT_EQ(mid, CachedMid(kpg::kMidKey));
  EXPECT_EQ(mid, CachedMid(kpg::kMidCopyKey));

  const int calls = hw.calls;
  // The hardware call count must not move, which proves the cached value was returned without
  // asking again.
  hw.cpu_eax = 0x1111;  // changed hardware: the cache still wins
  EXPECT_EQ(mid, kpg::GetMidFrom(hw));
  EXPECT_EQ(calls, hw.calls);
}

TEST_F(MachineIdentityTest, MidWithoutWmiOrNetbiosUsesTheOtherSources) {
  hw.wmi_works = false;
  hw.netbios_works = false;
  hw.smart.clear();
  hw.scsi = {IdentifyAnswer("NOMODEL", ""), IdentifyAnswer("S2", "Scsi")};  // an answer without model does not count
  // With WMI gone, every WMI piece is absent. NetBIOS fails, so the IP helper text
  // "09102030405060" replaces it. SMART is empty, so only the SCSI answer with a model counts:
  // "S2"+"Scsi" reversed gives "iscS2S".
  const std::string raw = std::string(kProcessor) + "09102030405060" + "iscS2S" + kFirmware;
  EXPECT_EQ(kpg_test::CryptMd5Hex(raw), Utf8(kpg::GetMidFrom(hw)));
}

TEST_F(MachineIdentityTest, TalloMidWithWmiIsRecomputedAndCached) {
  // Five parts are joined by '|': processor, the permanent addresses in upper-case hex sorted
  // ascending (08… before 52…), the normalised IDE/SCSI drive values, the BIOS values and the
  // baseboard values.
  const std::string raw = std::string(kProcessor) + "|" + "080027AABBCC525400123456" + "|" + "WDCWD10WD123" + "|" +
                          "AMERICANMEGATRENDSSYSTEMSERIAL" + "|" + "ASUSTEKP8Z77V12345";
  // A valid cached value is stored first, to show that a WMI-based computation ignores and
  // overwrites it.
  kpg_test::SetRegistryNarrowString(HKEY_CURRENT_USER, kpg::kTalloMidKey, "mid_2",
                                    "0123456789abcdef0123456789abcdef");
  const std::wstring tallo_mid = kpg::GetTalloMidFrom(hw);
  EXPECT_EQ(kpg_test::CryptMd5Hex(raw), Utf8(tallo_mid)) << "with WMI a cached value does not win";
  EXPECT_EQ(Utf8(tallo_mid), CachedTalloMid());
}

TEST_F(MachineIdentityTest, TalloMidWithoutWmiFallsBackOnceThenKeepsTheCache) {
  hw.wmi_works = false;
  const std::string raw = std::string(kProcessor) + kNetbios + kDisk + kFirmware;
  // The fallback is the digest of processor, NetBIOS, disk and firmware, with a '-' appended.
  const std::string fallback = kpg_test::CryptMd5Hex(raw) + "-";
  EXPECT_EQ(fallback, Utf8(kpg::GetTalloMidFrom(hw)));
  EXPECT_EQ(fallback, CachedTalloMid());

  hw.cpu_eax = 0x2222;  // other hardware, still no WMI: the cache wins
  EXPECT_EQ(fallback, Utf8(kpg::GetTalloMidFrom(hw)));

  hw.wmi_works = true;  // WMI back: a 32-character value replaces it
  // IsLowerHex32 accepts exactly 32 lower-case hex digits, so the trailing '-' of the fallback
  // must be gone.
  const std::string with_wmi = Utf8(kpg::GetTalloMidFrom(hw));
  EXPECT_TRUE(kpg_test::IsLowerHex32(with_wmi)) << with_wmi;
  EXPECT_EQ(with_wmi, CachedTalloMid());
}

TEST_F(MachineIdentityTest, InvalidCachedTalloMidCountsAsAbsent) {
  hw.wmi_works = false;
  const std::string fallback = kpg_test::CryptMd5Hex(std::string(kProcessor) + kNetbios + kDisk + kFirmware) + "-";
  const std::string valid = "0123456789abcdef0123456789abcdef";
  // Only 32 lower-case hex digits, optionally followed by one '-', are kept from the cache. Any
  // other value is replaced by the fallback and written back.
  const struct {
    std::string cached;
    bool used;
  } kCases[] = {
      {valid, true},
      {valid + "-", true},
      {valid.substr(0, 31), false},
      {"0123456789ABCDEF0123456789abcdef", false},  // upper-case digit
      {valid + "--", false},                          // 34 characters
      {"0123456789abcdefg123456789abcdef", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    // Clearing before each case keeps the fallback written by a rejected case from acting as the
    // next case's cache.
    ClearCaches();
    // The empty case stores nothing, covering an absent value.
    if (!c.cached.empty()) kpg_test::SetRegistryNarrowString(HKEY_CURRENT_USER, kpg::kTalloMidKey, "mid_2", c.cached);
    const std::string expected = c.used ? c.cached : fallback;
    EXPECT_EQ(expected, Utf8(kpg::GetTalloMidFrom(hw))) << c.cached;
    EXPECT_EQ(expected, CachedTalloMid()) << c.cached;
  }

  ClearCaches();  // a value of another type
  // A DWORD under the same name is treated like a missing string and overwritten with the
  // fallback.
  kpg_test::SetRegistryDword(HKEY_CURRENT_USER, kpg::kTalloMidKey, "mid_2", 42);
  EXPECT_EQ(fallback, Utf8(kpg::GetTalloMidFrom(hw)));
  EXPECT_EQ(fallback, CachedTalloMid());
}

TEST(TalloMidFormatTest, Validity) {
  // These are the same validity rules as the cache cases above, checked on the format function
  // directly.
  EXPECT_TRUE(kpg::IsValidTalloMid("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_TRUE(kpg::IsValidTalloMid("d41d8cd98f00b204e9800998ecf8427e-"));
  EXPECT_FALSE(kpg::IsValidTalloMid("d41d8cd98f00b204e9800998ecf8427"));
  EXPECT_FALSE(kpg::IsValidTalloMid("D41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_FALSE(kpg::IsValidTalloMid(""));
}

}  // namespace
