/*
 * Parses the launcher's command line into a key-to-value map and turns that map back into the
 * client's command line. parseCommandLine splits the line with CommandLineToArgvW and fills the
 * three positional slots after "-scmd". It then adds the remaining pairs under lower-cased keys,
 * fills in the defaults and URL-decodes "-from". buildClientCommand writes the fixed slots first
 * and the other non-empty entries after them. It quotes each token through AppendSpacedArg.
 */
#include "launcher/launch_params.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <vector>

#include "base/ks_coder.h"
#include "launcher/command_line_quote.h"

namespace ks {
namespace launcher {

namespace {

// towlower in the C runtime's default locale changes only A-Z; doing just
// that keeps keys independent of whatever locale the process runs in.
std::wstring LowerKey(std::wstring key) {
  for (wchar_t& c : key)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return key;
}

// An unparsable line gives an empty vector, which parseCommandLine treats like a line without
// "-scmd".
std::vector<std::wstring> SplitCommandLine(const wchar_t* command_line) {
  std::vector<std::wstring> tokens;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(command_line, &count);
  if (!argv) return tokens;
  tokens.assign(argv, argv + count);
  // CommandLineToArgvW returns one LocalAlloc block holding the pointers and strings, so it is
  // freed only after assign has copied every token.
  LocalFree(argv);
  return tokens;
}

// buildClientCommand writes these four keys at fixed positions, so its map loop skips them to
// avoid emitting them twice.
bool IsFixedSlot(const std::wstring& key) {
  return key == L"-gameid" || key == L"-from" || key == L"-sdkstart" || key == L"-uid";
}

}  // namespace

std::wstring LaunchParams::get(const std::wstring& key) const {
  const auto it = map_.find(key);
  return it == map_.end() ? std::wstring() : it->second;
}

bool LaunchParams::has(const std::wstring& key) const { return map_.count(key) != 0; }

void LaunchParams::set(const std::wstring& key, const std::wstring& value) { map_[key] = value; }

void LaunchParams::insertIfAbsent(const std::wstring& key, const std::wstring& value) {
  map_.emplace(key, value);
}

void LaunchParams::parseCommandLine(const wchar_t* command_line,
                                    const LastOemIdReader& last_oem_id) {
  if (!command_line) return;
  const std::vector<std::wstring> tokens = SplitCommandLine(command_line);
  size_t at = 0;
  while (at < tokens.size() && StrCmpIW(tokens[at].c_str(), L"-scmd") != 0) ++at;
  if (at < tokens.size()) {
    static const wchar_t* const kPositional[] = {L"-gameid", L"-from", L"-sdkstart"};
    size_t next = at + 1;
    for (const wchar_t* key : kPositional) {
      // Missing slots stay unset: tokens {exe, -scmd, 7} set only "-gameid" to "7" and leave next
      // at the end, so no pairs follow.
      if (next == tokens.size()) break;
      set(key, tokens[next++]);
    }
    // The first occurrence of a key wins; a last key without a value is
    // dropped.
    for (; next + 1 < tokens.size(); next += 2)
      insertIfAbsent(LowerKey(tokens[next]), tokens[next + 1]);
  }

  // An empty value gets the default just like a missing key, because get cannot tell the two
  // apart.
  if (get(L"-gameid").empty()) set(L"-gameid", L"default");
  if (get(L"-cid").empty()) set(L"-cid", L"98");
  // The reader runs only when no usable "-oemid" came in; with no reader the channel is "0".
  if (get(L"-oemid").empty()) set(L"-oemid", last_oem_id ? last_oem_id() : L"0");
  const std::wstring from = get(L"-from");
  // The decoding happens on the UTF-8 form of the value, and the result is widened again.
  if (!from.empty()) {
    set(L"-from",
        base::KSCoder::Utf8ToWString(base::KSCoder::URLDecode(base::KSCoder::WStringToUtf8(from))));
  }
}

std::wstring LaunchParams::buildClientCommand() const {
  std::wstring out;
  // Each call puts a blank before its quoted token, so the result starts with a blank and the
  // started program reads an empty program name first.
  AppendSpacedArg(&out, L"-scmd");
  // Absent or empty slots still produce a quoted "" so the client finds each value at its
  // position.
  AppendSpacedArg(&out, get(L"-gameid"));
  AppendSpacedArg(&out, get(L"-from"));
  AppendSpacedArg(&out, get(L"-sdkstart"));
  AppendSpacedArg(&out, L"-uid");
  AppendSpacedArg(&out, get(L"-uid"));
  // std::map yields the entries in ascending key order, which fixes the order of the extra pairs.
  for (const auto& entry : map_) {
    if (entry.second.empty() || IsFixedSlot(entry.first)) continue;
    AppendSpacedArg(&out, entry.first);
    AppendSpacedArg(&out, entry.second);
  }
  return out;
}

}  // namespace launcher
}  // namespace ks
