// The per-user registry values the launcher reads. It only reads: the
// client and the installer write them.
#ifndef KS_LAUNCHER_USER_REGISTRY_H_
#define KS_LAUNCHER_USER_REGISTRY_H_

#include <string>

namespace ks {
namespace launcher {

// The string value `name` of HKEY_CURRENT_USER\`subkey`, read into a buffer
// of `max_bytes` bytes. False when the key cannot be opened, the value is
// missing, is no string or does not fit.
bool ReadUserString(const std::wstring& subkey, const wchar_t* name, unsigned max_bytes,
                    std::wstring* value);

// "szLastOemId" of "Software\Varnel\Kestro": the partner channel of the last
// client run, or "0" when it cannot be read.
std::wstring ReadLastOemId();

// "CurVerPath" of "Software\Varnel\Kestro\" + cid: the folder the installer
// put the client in, or "" when it cannot be read.
std::wstring ReadRecordedClientPath(const std::wstring& cid);

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_USER_REGISTRY_H_
