#include "launcher/command_line_quote.h"

namespace ks {
namespace launcher {

void AppendQuotedArg(std::wstring* out, const std::wstring& value) {
  out->push_back(L'"');
  size_t pending_backslashes = 0;
  for (wchar_t c : value) {
    if (c == L'\\') {
      ++pending_backslashes;
      continue;
    }
    if (c == L'"') {
      // 2n backslashes + \" read back as n backslashes and a quote.
      out->append(pending_backslashes * 2 + 1, L'\\');
    } else {
      out->append(pending_backslashes, L'\\');
    }
    pending_backslashes = 0;
    out->push_back(c);
  }
  // The closing quote follows: 2n backslashes read back as n.
  out->append(pending_backslashes * 2, L'\\');
  out->push_back(L'"');
}

void AppendSpacedArg(std::wstring* out, const std::wstring& value) {
  out->push_back(L' ');
  AppendQuotedArg(out, value);
}

}  // namespace launcher
}  // namespace ks
