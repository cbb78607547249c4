// Reading the launcher's command line into LaunchParams and writing the
// client's "-scmd" command back out.
#include "launcher/launch_params.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ks {
namespace launcher {
namespace {

using Map = LaunchParams::Map;

// The last-partner reader returns `last_oem_id`, "7" unless given, so every case without an -oemid
// expects "7".
LaunchParams Parse(const wchar_t* command_line, const std::wstring& last_oem_id = L"7") {
  LaunchParams params;
  params.parseCommandLine(command_line, [&] { return last_oem_id; });
  return params;
}

// One parse case: a command line and the exact map it must produce, defaults included.
struct ParseCase {
  const char* what;
  const wchar_t* command_line;
  Map expected;
};

// Names the case in test listings.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }

class ParseCommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesTheMap) {
  // The whole map is compared, so an extra or a missing key fails the case just as a wrong value
  // does.
  EXPECT_EQ(GetParam().expected, Parse(GetParam().command_line).entries());
}

// The last-partner reader answers "7" in every case.
// clang-format off
const ParseCase kParseCases[] = {
    {"without -scmd only the defaults apply, pairs included",
     L"KSLauncher.exe -uid 5 -cid 12 g1",
     {{L"-gameid", L"default"}, {L"-cid", L"98"}, {L"-oemid", L"7"}}},
    {"-SCMD counts like -scmd, tokens before it do not",
     L"\"C:\\Program Files\\KSLauncher.exe\" -uid 9 -SCMD g1 web 1 -uid 5",
     {{L"-gameid", L"g1"}, {L"-from", L"web"}, {L"-sdkstart", L"1"}, {L"-uid", L"5"},
      {L"-cid", L"98"}, {L"-oemid", L"7"}}},
    {"one value after -scmd sets only the game",
     L"KSLauncher.exe -scmd g1",
     {{L"-gameid", L"g1"}, {L"-cid", L"98"}, {L"-oemid", L"7"}}},
    {"two values after -scmd",
     L"KSLauncher.exe -scmd g1 web",
     {{L"-gameid", L"g1"}, {L"-from", L"web"}, {L"-cid", L"98"}, {L"-oemid", L"7"}}},
    {"-scmd as the last token gives the defaults",
     L"KSLauncher.exe -scmd",
     {{L"-gameid", L"default"}, {L"-cid", L"98"}, {L"-oemid", L"7"}}},
    {"the first occurrence of a key wins after lower-casing",
     L"KSLauncher.exe -scmd g1 web 1 -UID 5 -uid 6",
     {{L"-gameid", L"g1"}, {L"-from", L"web"}, {L"-sdkstart", L"1"}, {L"-uid", L"5"},
      {L"-cid", L"98"}, {L"-oemid", L"7"}}},
    {"a pair cannot change a positional value",
     L"KSLauncher.exe -scmd g1 web 1 -gameid g2",
     {{L"-gameid", L"g1"}, {L"-from", L"web"}, {L"-sdkstart", L"1"}, {L"-cid", L"98"},
      {L"-oemid", L"7"}}},
    {"a last key without a value is dropped",
     L"KSLauncher.exe -scmd g1 web 1 -cid",
     {{L"-gameid", L"g1"}, {L"-from", L"web"}, {L"-sdkstart", L"1"}, {L"-cid", L"98"},
      {L"-oemid", L"7"}}},
    {"empty -cid and -oemid take their defaults",
     L"KSLauncher.exe -scmd g1 web 1 -cid \"\" -oemid \"\"",
     {{L"-gameid", L"g1"}, {L"-from", L"web"}, {L"-sdkstart", L"1"}, {L"-cid", L"98"},
      {L"-oemid", L"7"}}},
    {"an empty game id becomes default; an empty -from stays empty",
     L"KSLauncher.exe -scmd \"\" \"\" \"\"",
     {{L"-gameid", L"default"}, {L"-from", L""}, {L"-sdkstart", L""}, {L"-cid", L"98"},
      {L"-oemid", L"7"}}},
    {"-from is percent-decoded, a plus stays a plus",
     L"KSLauncher.exe -scmd g1 a%20b%2Fc+d 1",
     {{L"-gameid", L"g1"}, {L"-from", L"a b/c+d"}, {L"-sdkstart", L"1"}, {L"-cid", L"98"},
      {L"-oemid", L"7"}}},
    {"-from decodes UTF-8 and stops at an encoded zero",
     L"KSLauncher.exe -scmd g1 %E4%B8%AD%C3%A9%00rest 1",
     {{L"-gameid", L"g1"}, {L"-from", L"\u4E2D\u00E9"}, {L"-sdkstart", L"1"}, {L"-cid", L"98"},
      {L"-oemid", L"7"}}},
    {"a decoded quote is just a character of -from",
     L"KSLauncher.exe -scmd g1 a%22%20-uid%20%22x 1",
     {{L"-gameid", L"g1"}, {L"-from", L"a\" -uid \"x"}, {L"-sdkstart", L"1"}, {L"-cid", L"98"},
      {L"-oemid", L"7"}}},
    {"keys are lowered in A-Z only, values keep their case",
     L"KSLauncher.exe -scmd G1 Web 1 -MSG HeLLo -\u00C4BC x -oemid 3",
     {{L"-gameid", L"G1"}, {L"-from", L"Web"}, {L"-sdkstart", L"1"}, {L"-msg", L"HeLLo"},
      {L"-\u00C4bc", L"x"}, {L"-cid", L"98"}, {L"-oemid", L"3"}}},
    {"unknown keys stay, a given -launcherstart too (the run overwrites it)",
     L"KSLauncher.exe -scmd g1 web 1 -create false -launcherstart 5 -x y",
     {{L"-gameid", L"g1"}, {L"-from", L"web"}, {L"-sdkstart", L"1"}, {L"-create", L"false"},
      {L"-launcherstart", L"5"}, {L"-x", L"y"}, {L"-cid", L"98"}, {L"-oemid", L"7"}}},
    {"unbalanced quotes run to the end of the line",
     L"KSLauncher.exe -scmd g1 \"web 1 -uid 5",
     {{L"-gameid", L"g1"}, {L"-from", L"web 1 -uid 5"}, {L"-cid", L"98"}, {L"-oemid", L"7"}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, ParseCommandLineTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                           // Cases are named by index, because their descriptions cannot serve as
                           // gtest names.
                           return "Case" + std::to_string(info.index);
                         });

TEST(LaunchParamsTest, NullCommandLineLeavesTheMapEmpty) {
  // Records whether the reader ran, showing that a null line returns before any default is filled
  // in.
  bool asked = false;
  LaunchParams params;
  params.parseCommandLine(nullptr, [&] {
    asked = true;
    return std::wstring(L"7");
  });
  // A null line gives no defaults at all, not even -gameid, -cid or -oemid.
  EXPECT_TRUE(params.entries().empty());
  EXPECT_FALSE(asked);
}

TEST(LaunchParamsTest, LastPartnerIsReadOnlyWhenNoOemidIsGiven) {
  // Counts reader calls: an explicit -oemid must keep the reader from running at all.
  int asked = 0;
  LaunchParams params;
  // The program name is just "L"; only the tokens after -scmd matter.
  params.parseCommandLine(L"L -scmd g1 web 1 -oemid 5", [&] {
    ++asked;
    return std::wstring(L"7");
  });
  EXPECT_EQ(0, asked);
  EXPECT_EQ(L"5", params.get(L"-oemid"));
}

TEST(LaunchParamsTest, LookupsDoNotInsert) {
  LaunchParams params;
  // A key with an empty value still counts as present.
  params.set(L"-uid", L"");
  EXPECT_TRUE(params.has(L"-uid"));
  // get on a missing key returns an empty string and, as the next line checks, adds no entry.
  EXPECT_EQ(L"", params.get(L"-msg"));
  EXPECT_FALSE(params.has(L"-msg"));
  // insertIfAbsent leaves an existing key alone even when its value is empty.
  params.insertIfAbsent(L"-uid", L"5");
  EXPECT_EQ(L"", params.get(L"-uid"));
  // set replaces the existing value.
  params.set(L"-uid", L"6");
  EXPECT_EQ(L"6", params.get(L"-uid"));
}

// One build case: the entries to set and the exact command string expected back.
struct BuildCase {
  const char* what;
  Map entries;
  const wchar_t* expected;
};

// Names the case in test listings.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.what; }

class BuildClientCommandTest : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildClientCommandTest, WritesTheScmdString) {
  LaunchParams params;
  // No parse runs here, so no defaults are added. Each slot left unset is written by
  // buildClientCommand itself, empty, as the second case shows.
  for (const auto& entry : GetParam().entries) params.set(entry.first, entry.second);
  // The expected strings all start with a space and quote every token, slots first.
  EXPECT_EQ(GetParam().expected, params.buildClientCommand());
}

// clang-format off
const BuildCase kBuildCases[] = {
    {"the five slots, then the other keys in code-unit order",
     {{L"-gameid", L"g1"}, {L"-from", L"web"}, {L"-sdkstart", L"1"}, {L"-uid", L""},
      {L"-cid", L"98"}, {L"-oemid", L"0"}, {L"-launcherstart", L"123"}},
     LR"( "-scmd" "g1" "web" "1" "-uid" "" "-cid" "98" "-launcherstart" "123" "-oemid" "0")"},
    {"absent slots are written empty, empty other values are left out",
     {{L"-gameid", L"g1"}, {L"-msg", L""}, {L"-x", L""}},
     LR"( "-scmd" "g1" "" "" "-uid" "")"},
    {"keys sort -cid, -create, -launcherstart, -msg, -oemid",
     {{L"-oemid", L"0"}, {L"-msg", L"m"}, {L"-launcherstart", L"1"}, {L"-create", L"true"},
      {L"-cid", L"98"}},
     LR"( "-scmd" "" "" "" "-uid" "" "-cid" "98" "-create" "true" "-launcherstart" "1" "-msg" "m" "-oemid" "0")"},
    {"a quote in -msg gets a backslash, as it always did",
     {{L"-msg", L"say \"hi\""}},
     LR"( "-scmd" "" "" "" "-uid" "" "-msg" "say \"hi\"")"},
    {"a quote in -from gets one too and cannot end the value",
     {{L"-from", L"a\" -uid \"x"}},
     LR"( "-scmd" "" "a\" -uid \"x" "" "-uid" "")"},
    {"backslashes stay single inside a value and double before its end",
     {{L"-from", L"C:\\dir\\"}, {L"-x", L"a\\b\\\"c"}},
     LR"( "-scmd" "" "C:\dir\\" "" "-uid" "" "-x" "a\b\\\"c")"},
    {"values without quotes or backslashes are written as they are",
     {{L"-gameid", L"g 1\t\u4E2D"}, {L"-uid", L"guest"}},
     L" \"-scmd\" \"g 1\t\u4E2D\" \"\" \"\" \"-uid\" \"guest\""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, BuildClientCommandTest, testing::ValuesIn(kBuildCases),
                         [](const testing::TestParamInfo<BuildCase>& info) {
                           // Index names again, because the descriptions contain characters that
                           // gtest names do not allow.
                           return "Case" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace launcher
}  // namespace ks
