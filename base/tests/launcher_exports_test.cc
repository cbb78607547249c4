// KSLauncher.exe exports the utility library to the platform's other
// modules; a name missing from its export table breaks them at load time.
#include <gtest/gtest.h>

#include <algorithm>

#include "ks_test/bin_dir.h"
#include "ks_test/pe_exports.h"

namespace {

bool HasExportContaining(const std::vector<std::string>& names, const std::string& part) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

TEST(LauncherExportsTest, UtilityLibraryNames) {
  const std::vector<std::string> names = ks_test::ReadPeExportNames(ks_test::BinPath(L"KSLauncher.exe"));
  ASSERT_FALSE(names.empty());
  // Mangled names: namespace ks::base::KSCoder, then the function name.
  for (const char* fn : {"9URLDecode", "13WStringToUtf8", "13Utf8ToWString"}) {
    EXPECT_TRUE(HasExportContaining(names, std::string("N2ks4base7KSCoder") + fn)) << fn;
  }
}

}  // namespace
