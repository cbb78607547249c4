/*
 * Reports a forward as one debug string through OutputDebugStringW instead of sending it;
 * DescribeForward builds the text.
 */
#include "launcher/debug_output_forwarder.h"

#include <windows.h>

#include "launcher/command_line_quote.h"

namespace ks {
namespace launcher {

std::wstring DescribeForward(const std::wstring& endpoint, const LaunchParams& params) {
  std::wstring text = L"kestro:\t\tforward " + endpoint + L":";
  if (params.has(L"-msg")) {
    text += L" -msg ";
    // Quoting keeps a -msg text that holds spaces or quotes as one token.
    AppendQuotedArg(&text, params.get(L"-msg"));
  } else {
    // This string begins with its own space, so none is added after the colon.
    text += params.buildClientCommand();
  }
  return text;
}

void DebugOutputForwarder::forwardCommand(const std::wstring& endpoint,
                                          const LaunchParams& params) {
  OutputDebugStringW(DescribeForward(endpoint, params).c_str());
}

}  // namespace launcher
}  // namespace ks
