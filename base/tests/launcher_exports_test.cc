// KSLauncher.exe exports the utility library to the platform's other
// modules; a name missing from its export table breaks them at load time.
#include <gtest/gtest.h>

#include <algorithm>

#include "ks_test/bin_dir.h"
#include "ks_test/pe_exports.h"

namespace {

// The number of exports whose (mangled) name holds `part`.
size_t CountExportsContaining(const std::vector<std::string>& names, const std::string& part) {
  return static_cast<size_t>(std::count_if(names.begin(), names.end(),
                                           [&](const std::string& n) { return n.find(part) != std::string::npos; }));
}

// Mangled names hold the nested scope, then the length and the name.
std::string Mangled(const std::string& scope, const std::string& name) {
  return scope + std::to_string(name.size()) + name;
}

struct Scope {
  const char* mangled;  // e.g. "N2ks4base7KSCoder" for ks::base::KSCoder
  std::vector<std::pair<const char*, size_t>> functions;  // name, overloads
};

TEST(LauncherExportsTest, UtilityLibraryNames) {
  const std::vector<std::string> names = ks_test::ReadPeExportNames(ks_test::BinPath(L"KSLauncher.exe"));
  ASSERT_FALSE(names.empty());
  const Scope scopes[] = {
      {"N2ks4base7KSCoder",
       {{"bytes_to_hex", 1}, {"hex_to_bytes", 1}, {"get_md5_bytes", 1}, {"encode_to_md5", 3},
        {"encode_to_base64", 2}, {"decode_from_base64", 2}, {"encode_to_base64W", 1},
        {"decode_from_base64W", 1}, {"Des3Encode", 1}, {"Des3Decode", 1}, {"URLEncode", 4},
        {"URLDecode", 1}, {"WStringToUtf8", 1}, {"Utf8ToWString", 1}, {"UnicodeDecode", 2},
        {"DeflateDecode", 1}, {"GetHashKey", 1}, {"GetGUID", 1}}},
      {"N2ks4base6KSPath",
       {{"getTovUserAppDataPathEx", 1}, {"getKestroAppDataPath", 1}, {"getKestroAppDataPathEx", 1},
        {"getKestroMCRootPath", 1}, {"getKestroMCGamePath", 1}, {"getKestroConfigPath", 1},
        {"getKestroConfigPathEx", 1}, {"getKestroFlashPath", 1}, {"getKestroFlashPathEx", 1},
        {"getKestroResPath", 1}, {"getKestroResPathEx", 1}, {"getKestroImagePath", 1},
        {"getKestroIamgePathEx", 1}, {"getCurrentModuleDirEx", 1}, {"getAppPath", 1}, {"pathFormat", 2},
        {"urlFormat", 2}, {"pathExist", 1}, {"isRelativePath", 1}}},
      {"N2ks4base4XCom",
       {{"XCoGetClassObject", 1}, {"XCoLoadClassObject", 1}, {"XCoRelease", 1}, {"XCoUnload", 1}}},
      {"N2ks13KSCodeConvert", {{"KS_WideChar2MultiByte", 1}, {"KS_MultiByte2WideChar", 1}}},
      {"N2ks4base12KSJsonHandle",
       {{"putInt64", 1}, {"putUInt64", 1}, {"putBytes", 1}, {"putString", 1}, {"putStringW", 1},
        {"append", 1}, {"remove", 1}, {"swap", 1}}},
      // Const member functions carry a K before the scope.
      {"NK2ks4base12KSJsonHandle",
       {{"getType", 1}, {"toStringA", 1}, {"toStringW", 1}, {"toInt64", 1}, {"toUInt64", 1},
        {"toBytes", 1}, {"arraySize", 1}, {"hasKey", 1}, {"memberNames", 1}}},
      {"N2ks4base12KSJsonObject", {{"jsonParse", 2}}},
      {"NK2ks4base12KSJsonObject", {{"jsonWrite", 2}}},
  };
  for (const Scope& scope : scopes) {
    for (const auto& fn : scope.functions) {
      // The length prefix keeps encode_to_base64 from counting the
      // encode_to_base64W export.
      EXPECT_EQ(fn.second, CountExportsContaining(names, Mangled(scope.mangled, fn.first)))
          << scope.mangled << " " << fn.first;
    }
  }
}

}  // namespace
