// The display and browser facts sent with every statistics request.
#ifndef DATAREPORT_INTERNAL_MACHINE_INFO_H_
#define DATAREPORT_INTERNAL_MACHINE_INFO_H_

#include <string>

namespace kpg {

// The primary display's current mode: "1920.1080" and "32"; "0.0" and "0"
// when it cannot be read.
void ScreenFacts(std::wstring* size, std::wstring* colour_depth);

// "msie" + the text before the first "." of the first non-empty value
// + ".0" ("11.0.9600" gives "msie11.0"); "unknown" when both are empty.
std::wstring BrowserVersionName(const std::wstring& svc_update_version, const std::wstring& version);

// The installed Internet Explorer's name from HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Internet Explorer" values "svcUpdateVersion", then
// "Version". The key is only read: a user without administrator rights can
// read it too, and nothing is created on machines that lack it.
std::wstring BrowserVersion();

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_MACHINE_INFO_H_
