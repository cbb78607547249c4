// What a launch hands to a running client: the "-msg" text, nothing for an
// empty one, or the launch command as compact JSON. The end-to-end hand-over
// is in launcher_program_test.cc.
#include "launcher/zavaz_command_forwarder.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ks_coder.h"
#include "base/ks_json_object.h"

namespace ks {
namespace launcher {
namespace {

// Prefixes a program name so `args` parse as a full launcher command line, then sets
// "-launcherstart" to 777 so the launch command carries a value the JSON test can look for.
LaunchParams Parse(const std::wstring& args) {
  LaunchParams params;
  const std::wstring line = L"KSLauncher.exe " + args;
  params.parseCommandLine(line.c_str(), [] { return std::wstring(L"7"); });
  params.set(L"-launcherstart", L"777");
  return params;
}

TEST(ForwardTextTest, FreeTextGoesAsUtf8AndAnEmptyOneAsNothing) {
  const struct {
    const wchar_t* args;
    std::string text;
  } cases[] = {
      {L"-scmd g web 1 -msg hello", "hello"},
      {L"-scmd g web 1 -msg \"a \\\"quoted\\\" text\"", "a \"quoted\" text"},
      {L"-scmd g web 1 -msg \"\u00E9\u4E2D\"", "\xC3\xA9\xE4\xB8\xAD"},
      {L"-scmd g web 1 -MSG Upper", "Upper"},
      {L"-scmd g web 1 -msg \"\"", ""},
  };
  // Streaming `c.args` names the failing case. The cases cover non-ASCII text arriving as UTF-8
  // bytes (U+00E9 becomes C3 A9), an upper-case "-MSG" still counting, and an empty "-msg" giving
  // "".
  for (const auto& c : cases) EXPECT_EQ(c.text, BuildForwardText(Parse(c.args))) << c.args;
}

TEST(ForwardTextTest, LaunchCommandIsCompactJsonWithContentFirst) {
  const LaunchParams params = Parse(L"-scmd g1 https%3A%2F%2Fx.example%2F%3Fa%3D%22b%22 1 -uid 5");
  const std::string text = BuildForwardText(params);
  const std::string content = base::KSCoder::WStringToUtf8(params.buildClientCommand());
  // The URL is percent-decoded and its quotes backslash-escaped inside the command, and JSON
  // escaping then doubles every backslash and quote again.
  EXPECT_EQ(0u, text.find("{\"content\":\" \\\"-scmd\\\" \\\"g1\\\" \\\"https://x.example/?a=\\\\\\\"b\\\\\\\"\\\" "))
      << text;
  // 22 is the length of this tail, and 131073 is kLaunchCommandMessageId (0x20001).
  EXPECT_EQ(",\"message_id\":131073}\n", text.substr(text.size() - 22)) << text;

  base::KSJsonObject command;
  // Parsing the text back must return buildClientCommand's string unchanged, as UTF-8.
  ASSERT_TRUE(command.jsonParse(text.c_str()));
  EXPECT_EQ(content, command["content"].toStringA());
  EXPECT_EQ(kLaunchCommandMessageId, command["message_id"].toInt());
  EXPECT_NE(std::string::npos, content.find("\"-launcherstart\" \"777\""));
}

}  // namespace
}  // namespace launcher
}  // namespace ks
