// How raw hardware data becomes identifier text.
#include "datareport/internal/hardware_pieces.h"

#include <gtest/gtest.h>

#include "fake_hardware.h"

namespace {

using kpg::AdapterAddress;
using kpg_test::IdentifyAnswer;

// The expected text is the low 16 bits of EAX as four lower-case hex digits, then EDX as eight:
// 0x000306A1 gives "06a1" and 0xBFEBFBFF gives "bfebfbff".
TEST(HardwarePiecesTest, ProcessorPieceIsSignatureAndFeatureFlags) {
  EXPECT_EQ("06a1bfebfbff", kpg::ProcessorPiece(0x000306A1, 0xBFEBFBFF));
  EXPECT_EQ("000000000000", kpg::ProcessorPiece(0, 0));
  EXPECT_EQ("ffff00000001", kpg::ProcessorPiece(0xABCDFFFF, 1));  // only the low 16 bits of EAX
}

TEST(HardwarePiecesTest, NetbiosTextHasNumberModulo100AndSixBytes) {
  const std::vector<AdapterAddress> adapters = {{3, std::string("\x00\x1a\x2b\x3c\x4d\x5e", 6)},
                                                {105, std::string("\xff\xee\xdd\xcc\xbb\xaa\x99", 7)}};
  // Adapter 3 gives "03" followed by its six bytes in upper-case hex. Adapter 105 gives "05" (105
  // mod 100) and only the first six of its seven bytes, so 0x99 is dropped. An empty list gives an
  // empty text.
  EXPECT_EQ("03001A2B3C4D5E05FFEEDDCCBBAA", kpg::NetbiosAdapterText(adapters));
  EXPECT_EQ("", kpg::NetbiosAdapterText({}));
}

TEST(HardwarePiecesTest, IpHelperTextHasIndexAndEveryAddressByte) {
  const std::vector<AdapterAddress> adapters = {{7, std::string("\x01\x02\x03\x04\x05\x06", 6)},
                                                {123, std::string("\xab\xcd", 2)}};
  // Unlike the NetBIOS text, every byte is kept whatever the length, so two bytes give "ABCD".
  // Index 123 is written as "23".
  EXPECT_EQ("0701020304050623ABCD", kpg::IpHelperAdapterText(adapters));
}

TEST(HardwarePiecesTest, WmiValuesAreNormalised) {
  // Letters are upper-cased and every character other than an ASCII letter or digit is dropped. A
  // value made only of a non-ASCII letter and punctuation therefore becomes empty.
  EXPECT_EQ("AB12CD", kpg::NormalizeWmiValue(L"ab-12 cd"));
  EXPECT_EQ("PCIVEN8086", kpg::NormalizeWmiValue(L"PCI\\VEN_8086"));
  EXPECT_EQ("", kpg::NormalizeWmiValue(L"\x4e2d-_ "));
}

TEST(HardwarePiecesTest, WmiListIgnoresEnumerationOrderAndEmptyObjects) {
  const std::vector<std::vector<std::wstring>> first = {{L"PCI\\VEN_10EC"}, {L""}, {L"ROOT\\net\\0001", L"x"}};
  const std::vector<std::vector<std::wstring>> reversed = {{L"ROOT\\net\\0001", L"x"}, {}, {L"PCI\\VEN_10EC"}};
  // Each object's values are normalised and joined, and an empty object adds nothing. The object
  // texts are then concatenated in ascending order, so the reversed enumeration gives the same
  // result.
  EXPECT_EQ("PCIVEN10ECROOTNET0001X", kpg::WmiListText(first));
  EXPECT_EQ(kpg::WmiListText(first), kpg::WmiListText(reversed));
}

TEST(HardwarePiecesTest, NdisDevicesArePciOnlyWithAClassPath) {
  // The "PCI\" prefix matches in either case. An id shorter than the prefix is rejected.
  EXPECT_TRUE(kpg::IsPciDeviceId(L"PCI\\VEN_8086"));
  EXPECT_TRUE(kpg::IsPciDeviceId(L"pci\\ven_8086"));
  EXPECT_FALSE(kpg::IsPciDeviceId(L"ROOT\\NET\\0000"));
  EXPECT_FALSE(kpg::IsPciDeviceId(L"PC"));
  // Each backslash of the id becomes '#'. The "\\.\" prefix is put in front, and '#' plus the
  // fixed interface class string is appended.
  EXPECT_EQ(L"\\\\.\\PCI#VEN_8086&DEV_100E#3&1#{ad498944-762f-11d0-8dcb-00c04fc3358c}",
            kpg::NdisDevicePath(L"PCI\\VEN_8086&DEV_100E\\3&1"));
  EXPECT_EQ("00AB7F", kpg::UpperHex(std::string("\x00\xab\x7f", 3)));
  EXPECT_EQ("AB", kpg::SortedConcat({"B", "A"}));
}

TEST(HardwarePiecesTest, DiskPieceIsSerialAndModelReversedWithoutSpaces) {
  // "SN 12" + "Disk Model" collected, reversed, spaces dropped.
  EXPECT_EQ("ledoMksiD21NS", kpg::DiskPieceFromIdentify({IdentifyAnswer("SN 12", "Disk Model")}));
  // Serial and model of every drive are concatenated first, and only the whole text is reversed:
  // "1A2B" becomes "B2A1", so the drive order matters.
  EXPECT_EQ("B2A1", kpg::DiskPieceFromIdentify({IdentifyAnswer("1", "A"), IdentifyAnswer("2", "B")}));
  EXPECT_EQ("", kpg::DiskPieceFromIdentify({}));
}

TEST(HardwarePiecesTest, DiskCollectionStopsAtItsBound) {
  // 60 bytes per drive: 17 drives fit in 1024 bytes, the 18th does not.
  std::vector<std::string> answers(20, IdentifyAnswer(std::string(20, 'S'), std::string(40, 'M')));
  // Full-width fields hold no spaces, so the length is exactly 17 drives of 60 bytes, 1020.
  EXPECT_EQ(17u * 60u, kpg::DiskPieceFromIdentify(answers).size());
}

TEST(HardwarePiecesTest, ScsiAnswerCountsOnlyWithAModel) {
  // Only the 40-byte model field at offset 54 decides. A serial alone, or an answer of zero bytes,
  // does not count.
  EXPECT_TRUE(kpg::IdentifyHasModel(IdentifyAnswer("", "M")));
  EXPECT_FALSE(kpg::IdentifyHasModel(IdentifyAnswer("SERIAL", "")));
  EXPECT_FALSE(kpg::IdentifyHasModel(std::string(512, '\0')));
  EXPECT_FALSE(kpg::IdentifyHasModel(std::string(30, 'x')));  // too short to hold one
}

// Candidates are tried at 0xEC71, 0xF478, 0x6577 and 0x7550, in that order. Each put below fills
// an earlier candidate, which must then win over the previous result.
TEST(HardwarePiecesTest, FirmwareTextTakesTheFirstQualifyingCandidate) {
  std::string area(0xFFFF, '\0');
  const auto put = [&area](size_t offset, const std::string& text) { area.replace(offset, text.size(), text); };
  EXPECT_EQ("", kpg::FirmwareTextFromArea(area));

  put(0x7550, "ABCDEFG.IJK.MN");  // "." at 8 and 12: qualifies, but is tried last
  EXPECT_EQ("ABCDEFG.IJK.MN", kpg::FirmwareTextFromArea(area));
  put(0x6577, "1234567.9AB.D");
  EXPECT_EQ("1234567.9AB.D", kpg::FirmwareTextFromArea(area));
  put(0xF478, "01-3456-89");  // "-" at 3 and 8
  EXPECT_EQ("01-3456-89", kpg::FirmwareTextFromArea(area));
  put(0xEC71, "12/31/99");  // "/" at 3 and 6: tried first
  EXPECT_EQ("12/31/99", kpg::FirmwareTextFromArea(area));

  // Spoiling the first candidate makes the search fall through to the next one, at 0xF478.
  put(0xEC71, "12/31/9\x01");  // a control character disqualifies it
  EXPECT_EQ("01-3456-89", kpg::FirmwareTextFromArea(area));
  // The text ends at the zero byte before its second '-', so this candidate fails too and 0x6577
  // is next.
  put(0xF478, std::string("01-34\0", 6));  // too short for the second mark
  EXPECT_EQ("1234567.9AB.D", kpg::FirmwareTextFromArea(area));
}

TEST(HardwarePiecesTest, FirmwareTextIsCutAt127Bytes) {
  std::string area(0xFFFF, '\0');
  area.replace(0xEC71, 200, "12/31/" + std::string(194, 'x'));
  const std::string text = kpg::FirmwareTextFromArea(area);
  EXPECT_EQ(127u, text.size());
  // An area of 100 bytes is shorter than every candidate offset, so nothing qualifies.
  EXPECT_EQ("", kpg::FirmwareTextFromArea(std::string(100, 'x')));  // area too short
}

}  // namespace
