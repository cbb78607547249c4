// KSLauncher.exe exports the nine messaging functions under their
// stdcall-decorated names, which is how other modules find them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ks_test/bin_dir.h"
#include "ks_test/pe_exports.h"

namespace {

// An x86 stdcall name is the function name with a leading underscore, then @ and the byte count of
// its arguments, so _ZAVAZ_Send@12 takes three 4-byte arguments and _ZAVAZ_Initialize@0 takes
// none.
TEST(MessagingExportsTest, NineDecoratedNames) {
  const std::vector<std::string> names = ks_test::ReadPeExportNames(ks_test::BinPath(L"KSLauncher.exe"));
  ASSERT_FALSE(names.empty());
  std::vector<std::string> zavaz;
  for (const std::string& name : names) {
    if (name.find("ZAVAZ_") != std::string::npos) zavaz.push_back(name);
  }
  // Sorting means the order of the export table does not matter.
  std::sort(zavaz.begin(), zavaz.end());
  EXPECT_EQ((std::vector<std::string>{"_ZAVAZ_AddListener@12", "_ZAVAZ_Connect@8", "_ZAVAZ_GetCommunicationID@4",
                                      "_ZAVAZ_Initialize@0", "_ZAVAZ_RegisterStatusCallback@8",
                                      "_ZAVAZ_RemoveListener@8", "_ZAVAZ_Send@12", "_ZAVAZ_ShutDown@4",
                                      "_ZAVAZ_UnInitialize@0"}),
            zavaz);
}

}  // namespace
