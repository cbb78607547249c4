// Every value the launcher writes into a command line must come back from
// CommandLineToArgvW as exactly one, unchanged argument, whatever it holds.
#include "launcher/command_line_quote.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "launcher/launch_params.h"
#include "launcher/updater_command.h"
#include "standin_record.h"

namespace ks {
namespace launcher {
namespace {

// Characters that matter to the Windows quoting rules, and some that do
// not: quotes, backslashes, blanks, a line break, non-ASCII (a surrogate
// pair included) and plain letters.
const std::vector<std::wstring> kPieces = {L"\"",     L"\\",     L"\\\\",       L" ",    L"\t",
                                           L"\n",     L"a",      L"Z",          L"-",    L"%22",
                                           L"\u00E9", L"\u4E2D", L"\U0001F600", L"\"\"", L"\\\""};

std::wstring RandomValue(std::mt19937* rng) {
  std::uniform_int_distribution<int> length(0, 8);
  std::uniform_int_distribution<size_t> piece(0, kPieces.size() - 1);
  std::wstring value;
  for (int n = length(*rng); n > 0; --n) value += kPieces[piece(*rng)];
  return value;
}

// The arguments a program started with `command` (no program name in
// front, as the launcher starts the client and the updater) reads, after
// the empty program name.
std::vector<std::wstring> ArgsAfterProgramName(const std::wstring& command) {
  std::vector<std::wstring> argv = ks_standin::SplitCommandLine(command);
  EXPECT_FALSE(argv.empty());
  if (argv.empty()) return argv;
  EXPECT_EQ(L"", argv[0]);
  argv.erase(argv.begin());
  return argv;
}

TEST(CommandLineQuoteTest, EveryGeneratedValueComesBackUnchanged) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::wstring> values(1 + round % 5);
    std::wstring command;
    for (std::wstring& value : values) {
      value = RandomValue(&rng);
      AppendSpacedArg(&command, value);
    }
    ASSERT_EQ(values, ArgsAfterProgramName(command)) << "round " << round;
  }
}

TEST(CommandLineQuoteTest, ValuesWithoutQuotesOrBackslashesAreOnlyEnclosed) {
  for (const std::wstring value : {L"", L"web", L"a b\tc", L"\u4E2D\U0001F600", L"%22-uid"}) {
    std::wstring out;
    AppendQuotedArg(&out, value);
    EXPECT_EQ(L"\"" + value + L"\"", out);
  }
}

TEST(CommandLineQuoteTest, Examples) {
  const struct {
    const wchar_t* value;
    const wchar_t* quoted;
  } cases[] = {
      {L"a\"b", LR"("a\"b")"},      // a quote gets a backslash
      {L"dir\\", LR"("dir\\")"},    // a final backslash is doubled
      {L"a\\b", LR"("a\b")"},       // an inner one is not
      {L"a\\\"b", LR"("a\\\"b")"},  // backslash + quote
      {L"\\\\\"", LR"("\\\\\"")"},  // two backslashes + quote
      {L"\"", LR"("\"")"},
  };
  for (const auto& c : cases) {
    std::wstring out;
    AppendQuotedArg(&out, c.value);
    EXPECT_EQ(c.quoted, out);
  }
}

// The whole "-scmd" string of a launch with generated values reads back as
// the five slots and then every other non-empty entry in key order.
TEST(CommandLineQuoteTest, ClientCommandOfGeneratedLaunchesReadsBack) {
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    LaunchParams params;
    for (const wchar_t* key :
         {L"-gameid", L"-from", L"-sdkstart", L"-uid", L"-cid", L"-oemid", L"-msg"})
      params.set(key, RandomValue(&rng));
    params.set(L"-" + RandomValue(&rng), RandomValue(&rng));

    std::vector<std::wstring> expected = {
        L"-scmd", params.get(L"-gameid"), params.get(L"-from"), params.get(L"-sdkstart"),
        L"-uid",  params.get(L"-uid")};
    for (const auto& entry : params.entries()) {
      if (entry.second.empty() || entry.first == L"-gameid" || entry.first == L"-from" ||
          entry.first == L"-sdkstart" || entry.first == L"-uid")
        continue;
      expected.push_back(entry.first);
      expected.push_back(entry.second);
    }
    ASSERT_EQ(expected, ArgsAfterProgramName(params.buildClientCommand())) << "round " << round;
  }
}

TEST(CommandLineQuoteTest, UpdaterCommandOfGeneratedLaunchesReadsBack) {
  std::mt19937 rng(11);
  for (int round = 0; round < 500; ++round) {
    LaunchParams params;
    params.set(L"-cid", RandomValue(&rng));
    params.set(L"-oemid", RandomValue(&rng));
    params.set(L"-from", RandomValue(&rng));
    const std::wstring uid = RandomValue(&rng);
    const std::wstring uid_token = uid.empty() || uid == L"guest" ? L"1" : uid;
    const std::vector<std::wstring> expected = {
        L"/uid",    uid_token,           L"/oemid", params.get(L"-cid"),
        L"/comver", L"kestro_update",    L"/oid",   params.get(L"-oemid"),
        L"/from",   params.get(L"-from")};
    ASSERT_EQ(expected, ArgsAfterProgramName(BuildUpdaterCommand(uid, params)))
        << "round " << round;
  }
}

TEST(UpdaterCommandTest, Tokens) {
  LaunchParams params;
  params.set(L"-cid", L"98");
  params.set(L"-oemid", L"7");
  params.set(L"-from", L"web");
  EXPECT_EQ(LR"( "/uid" "12345" "/oemid" "98" "/comver" "kestro_update" "/oid" "7" "/from" "web")",
            BuildUpdaterCommand(L"12345", params));
  EXPECT_EQ(LR"( "/uid" "1" "/oemid" "98" "/comver" "kestro_update" "/oid" "7" "/from" "web")",
            BuildUpdaterCommand(L"guest", params));
  EXPECT_EQ(LR"( "/uid" "1" "/oemid" "" "/comver" "kestro_update" "/oid" "" "/from" "")",
            BuildUpdaterCommand(L"", LaunchParams()));
}

}  // namespace
}  // namespace launcher
}  // namespace ks
