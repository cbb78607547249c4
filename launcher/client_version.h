// Client version selection: which of the installed copies of the client to
// start for a partner channel (cid).
//
// Three candidates, each with a dotted version read from an INI file:
//   local copy       the launcher's own folder (app_dir), version from
//                    app_dir + "ksrc\version.ini", key "localVer"
//   downloaded copy  APPDATA + "\Varnel\kestro\ver\" + cid + "\" + newver,
//                    where newver is key "newver" of that folder's launch.ini
//   recorded copy    the folder in the registry value "CurVerPath"
//                    (user_registry.h), version from its ksrc\version.ini
// Every INI read uses the section [cid]. The highest version wins; on a tie
// the downloaded copy beats the recorded one and the recorded one the local
// one. A winner whose kestro.exe is missing gives way to the local copy, not
// to the runner-up.
#ifndef KS_LAUNCHER_CLIENT_VERSION_H_
#define KS_LAUNCHER_CLIENT_VERSION_H_

#include <windows.h>

#include <cstdint>
#include <string>

namespace ks {
namespace launcher {

// Up to four dot-separated decimal parts, shifted by 24, 16, 8 and 0 and
// added (so a part above 255 carries into the next byte); an empty part
// adds nothing but uses its shift. "4.1.0.12" → 0x0401000C, "1.256" →
// 0x02000000, "1..2" → 0x01000200, "" → 0.
uint32_t parseVersion(const std::wstring& text);

// Key `key` of section [section] in the INI file `file`, read into 100
// characters; "" when missing or empty.
std::wstring readVersionIni(const std::wstring& file, const std::wstring& section,
                            const wchar_t* key);

// Whether a file or folder exists (existence only, as _waccess tells).
bool PathExists(const std::wstring& path);

// The folder of this process's executable, ending in a backslash.
std::wstring ExecutableDir();

struct ClientVersions {
  std::wstring app_dir;  // the launcher's folder, ending in a backslash
  std::wstring ver_dir;  // the downloaded versions of cid, ending in a backslash
  std::wstring newver;   // the announced downloaded version (its folder name)
  std::wstring cur_dir;  // the recorded folder ending in a backslash, or ""
  uint32_t v_app = 0;
  uint32_t v_new = 0;
  uint32_t v_cur = 0;
  std::wstring client_dir;  // the folder chosen
};

// Applies the choice rules to the versions and folders of `versions` and
// returns the folder to start kestro.exe from.
std::wstring ChooseClientDir(const ClientVersions& versions);

// Reads the three candidates of `cid` for a launcher in `app_dir` and
// chooses. When the APPDATA folder of the environment has no
// "\Varnel\kestro\ver\" folder, the roaming application-data folder of the
// shell is asked instead; that loads shell32.dll into *shell_library (when
// still null), which the caller releases.
ClientVersions SelectClientVersion(const std::wstring& cid, const std::wstring& app_dir,
                                   HMODULE* shell_library);

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_CLIENT_VERSION_H_
