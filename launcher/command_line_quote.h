// Writing values into a Windows command line so that CommandLineToArgvW
// (and the C runtime of the started program) gives each one back exactly.
#ifndef KS_LAUNCHER_COMMAND_LINE_QUOTE_H_
#define KS_LAUNCHER_COMMAND_LINE_QUOTE_H_

#include <string>

namespace ks {
namespace launcher {

// Appends `value` enclosed in double quotes. Inside, a double quote gets a
// backslash, and a run of backslashes is doubled when a double quote or the
// closing quote follows it; other backslashes stay single. Values of any
// content, the empty one included, come back as one argument, so a value
// taken from a web page cannot close its quotes and add arguments of its own.
void AppendQuotedArg(std::wstring* out, const std::wstring& value);

// One space, then the quoted value: the form of every token the launcher
// writes for the client and the updater.
void AppendSpacedArg(std::wstring* out, const std::wstring& value);

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_COMMAND_LINE_QUOTE_H_
