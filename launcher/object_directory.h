// Reading the names in a directory of the kernel's object namespace, such as
// "\BaseNamedObjects", where the named mutexes, events and sections of the
// session live. Uses the native directory functions of ntdll, resolved by
// name; without them nothing is found.
#ifndef KS_LAUNCHER_OBJECT_DIRECTORY_H_
#define KS_LAUNCHER_OBJECT_DIRECTORY_H_

#include <string>

namespace ks {
namespace launcher {

// The name of the first object (of any type) in `directory` whose name
// contains `part` (case-sensitive), in the directory's own order; "" when
// there is none, or the directory cannot be opened or read.
std::wstring FindObjectNameContaining(const std::wstring& directory, const std::wstring& part);

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_OBJECT_DIRECTORY_H_
