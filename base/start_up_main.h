// StartUpMain: the process-wide use counter of the runtime.
//
// Every module that uses the named threads calls StartupChromeLib once
// before and ShutdownChromeLib once after; the last ShutdownChromeLib stops
// every named thread and runs the runtime's at-exit clean-ups. A later
// StartupChromeLib starts afresh with a new at-exit manager. Both may be
// called from any thread except the named threads themselves.
#ifndef KS_BASE_START_UP_MAIN_H_
#define KS_BASE_START_UP_MAIN_H_

#include "base/ks_export.h"

namespace ks {
namespace base {

class KS_BASE_API StartUpMain {
 public:
  StartUpMain() = delete;

  // Returns the use count after incrementing it.
  static int StartupChromeLib();
  // Decrements the count; going from 1 to 0 it stops all named threads and
  // runs the at-exit clean-ups. An unbalanced call (count already 0) does
  // nothing.
  static void ShutdownChromeLib();
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_START_UP_MAIN_H_
