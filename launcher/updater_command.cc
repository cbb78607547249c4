/*
 * Turns a user id and the launch's "-cid", "-oemid" and "-from" values into the updater's argument
 * string, appending ten tokens in a fixed order with AppendSpacedArg.
 */
#include "launcher/updater_command.h"

#include "launcher/command_line_quote.h"

namespace ks {
namespace launcher {

std::wstring BuildUpdaterCommand(const std::wstring& uid, const LaunchParams& params) {
  const bool signed_in = !uid.empty() && uid != L"guest";
  std::wstring out;
  for (const std::wstring& token :
       {std::wstring(L"/uid"), signed_in ? uid : std::wstring(L"1"), std::wstring(L"/oemid"),
        params.get(L"-cid"), std::wstring(L"/comver"), std::wstring(L"kestro_update"),
        std::wstring(L"/oid"), params.get(L"-oemid"), std::wstring(L"/from"),
        params.get(L"-from")}) {
    AppendSpacedArg(&out, token);
  }
  return out;
}

}  // namespace launcher
}  // namespace ks
