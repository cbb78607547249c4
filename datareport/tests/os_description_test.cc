// The release name table.
#include "datareport/internal/os_description.h"

#include <gtest/gtest.h>

#include "datareport/internal/machine_info.h"
#include "report_test_support.h"

namespace {

// The defaults describe a 32-bit NT workstation without R2, so most cases give only the version
// numbers.
kpg::OsFacts Facts(unsigned major, unsigned minor, bool workstation = true, bool nt = true, bool x64 = false,
                   bool r2 = false) {
  kpg::OsFacts f;
  f.major = major;
  f.minor = minor;
  f.workstation = workstation;
  f.nt_platform = nt;
  f.x64_processor = x64;
  f.server_r2 = r2;
  return f;
}

TEST(OsDescriptionTest, NameTable) {
  const struct {
    kpg::OsFacts facts;
    const wchar_t* name;
  } kCases[] = {
      {Facts(4, 0, true, true), L"WindowsNT4"},
      {Facts(4, 0, true, false), L"Windows95"},
      {Facts(4, 10, true, false), L"Windows98"},
      {Facts(4, 90, true, false), L"WindowsMe"},
      {Facts(5, 0), L"Windows2000"},
      {Facts(5, 1), L"WindowsXP"},
      {Facts(5, 1, true, true, true), L"WindowsXP"},
      {Facts(5, 2, true, true, true), L"WindowsXPx64"},
      {Facts(5, 2, true, true, false), L"Windows2003"},  // 32-bit workstation: not XP x64
      {Facts(5, 2, false, true, true, true), L"Windows2003R2"},
      {Facts(5, 2, false, true, true, false), L"Windows2003"},
      {Facts(6, 0, true), L"WindowsVista"},
      {Facts(6, 0, false), L"Windows2008"},
      {Facts(6, 1, true), L"Windows7"},
      {Facts(6, 1, false), L"Windows2008R2"},
      {Facts(6, 2, false), L"Windows8"},
      {Facts(6, 3, false), L"Windows8.1"},
      {Facts(10, 0), L"Windows10"},
      {Facts(10, 7, false), L"Windows10"},
      {Facts(6, 4), L""},
      {Facts(4, 1), L""},
      {Facts(5, 3), L""},
      {Facts(11, 0), L""},
      {Facts(3, 51), L""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.name, kpg::OsNameFor(c.facts)) << c.facts.major << "." << c.facts.minor;
  }
}

TEST(MachineInfoTest, BrowserVersionName) {
  // The first argument wins when it is set, and its major number gets ".0" added; otherwise the
  // major of the second is used, and "unknown" when both are empty.
  EXPECT_EQ(L"msie11.0", kpg::BrowserVersionName(L"11.0.9600.19596", L"9.11.9600"));
  EXPECT_EQ(L"msie9.0", kpg::BrowserVersionName(L"", L"9.11.9600"));
  EXPECT_EQ(L"msie8.0", kpg::BrowserVersionName(L"", L"8"));
  EXPECT_EQ(L"unknown", kpg::BrowserVersionName(L"", L""));
}

}  // namespace
