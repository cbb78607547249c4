// Looking up a function a module exports, by name, as a typed pointer.
#ifndef KS_BASE_MODULE_EXPORT_H_
#define KS_BASE_MODULE_EXPORT_H_

#include <windows.h>

namespace ks {
namespace base {

// The export `name` of `module` as a `Fn`, or null. The caller names the
// right type; nothing checks it.
template <typename Fn>
Fn GetExport(HMODULE module, const char* name) {
  // Through the generic function type, the one cast the compiler accepts
  // between unrelated function pointer types without a warning.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_MODULE_EXPORT_H_
