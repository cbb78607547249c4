// KSPath: the platform's well-known folders, and small path and URL text
// helpers. Exported from KSLauncher.exe under these names.
//
// Folder texts always end in a backslash. The platform's folders live under
// the user's roaming application-data folder (APPDATA) + "\Varnel\" and
// under the folder of the module holding this code. Each is computed on
// first use and kept for the life of the process: a later change of the
// user's APPDATA folder is not seen. A folder text of 260 characters or more
// is not kept; the function then gives the empty text (and tries again on
// the next call).
//
// Functions without an out argument return a pointer to the kept text,
// valid for the life of the process. The "Ex" forms assign the folder to
// *out and append sub when sub is non-empty; a null out makes them do
// nothing, and when the folder is unavailable out gets the empty text and
// sub is not appended (so a failure never yields a relative path).
//
// Thread safety: every function may be called from any thread. A folder is
// computed (and created, where the table below says so) once, under that
// folder's own lock; afterwards readers take no lock.
//
//   getKestroAppDataPath   APPDATA\Varnel\kestro\         created
//   getKestroMCRootPath    ...\kestro\micro_client\       created
//   getKestroConfigPath    ...\kestro\config\             created
//   getKestroFlashPath     ...\kestro\flash\              created
//   getKestroResPath       <module folder>\ksrc\          not created
//   getKestroImagePath     <module folder>\ksrc\image\    not created
#ifndef KS_BASE_KS_PATH_H_
#define KS_BASE_KS_PATH_H_

#include <string>

#include "base/ks_export.h"
#include "base/ks_string_arg.h"

namespace ks {
namespace base {

class KS_BASE_API KSPath {
 public:
  // APPDATA + "\Varnel\" + sub, computed on every call; the "\Varnel\"
  // folder is created. out gets the empty text when the shell cannot name
  // APPDATA.
  static void getTovUserAppDataPathEx(IKSStringArgW* out, const wchar_t* sub);

  static const wchar_t* getKestroAppDataPath();
  static void getKestroAppDataPathEx(IKSStringArgW* out, const wchar_t* sub);

  static const wchar_t* getKestroMCRootPath();
  // The micro-client folder of one game: MC root + game + "\"; the MC root
  // itself for a null or empty game. Not created.
  static void getKestroMCGamePath(IKSStringArgW* out, const wchar_t* game);

  static const wchar_t* getKestroConfigPath();
  static void getKestroConfigPathEx(IKSStringArgW* out, const wchar_t* sub);

  static const wchar_t* getKestroFlashPath();
  static void getKestroFlashPathEx(IKSStringArgW* out, const wchar_t* sub);

  static const wchar_t* getKestroResPath();
  static void getKestroResPathEx(IKSStringArgW* out, const wchar_t* sub);

  static const wchar_t* getKestroImagePath();
  // (The name's spelling is part of the exported interface.)
  static void getKestroIamgePathEx(IKSStringArgW* out, const wchar_t* sub);

  // The folder of the module (exe or dll) that holds this code, + sub.
  // 0 when the module's file name cannot be read, else 1 (also for a null
  // out).
  static int getCurrentModuleDirEx(IKSStringArgW* out, const wchar_t* sub);
  // The full path of the process's executable file (not its folder); the
  // empty text when it cannot be read. Always 1.
  static int getAppPath(IKSStringArgW* out);

  // Appends a backslash to a non-empty text that does not end in one.
  // Buffer form: 0 for a null or empty text, capacity <= 0, a text without
  // a terminator inside capacity, or no room for one more character and the
  // terminator (the text is then unchanged); else 1.
  static int pathFormat(wchar_t* text, int capacity);
  static int pathFormat(std::wstring& text);  // always 1
  // The same with "/".
  static int urlFormat(wchar_t* text, int capacity);
  static int urlFormat(std::wstring& text);

  static bool pathExist(const wchar_t* path);
  // True for a null or empty path. Paths under 260 characters are judged by
  // the shell (PathIsRelativeW); longer ones are absolute when they start
  // with a backslash, have a drive letter and colon, or contain two
  // backslashes directly after a colon.
  static bool isRelativePath(const wchar_t* path);
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_KS_PATH_H_
