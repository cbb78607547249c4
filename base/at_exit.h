// AtExitManager: process clean-ups run when the manager is destroyed.
//
// The runtime's start-up counter (StartUpMain) owns one: process-wide
// singletons that must be torn down and rebuilt across a full shutdown of
// the runtime register their destruction here. Callbacks run last
// registered first, on the thread that destroys the manager. Without a
// live manager a registration is dropped (the object then lives until the
// process ends).
#ifndef KS_BASE_AT_EXIT_H_
#define KS_BASE_AT_EXIT_H_

#include <vector>

#include "base/closure.h"
#include "base/ks_export.h"
#include "base/lock.h"

namespace ks {
namespace base {

class KS_BASE_API AtExitManager {
 public:
  AtExitManager();
  ~AtExitManager();  // runs the callbacks
  AtExitManager(const AtExitManager&) = delete;
  AtExitManager& operator=(const AtExitManager&) = delete;

  // False (and the task dropped) when no manager exists.
  static bool RegisterTask(Closure task);
  // Runs the callbacks registered so far, last first.
  static void ProcessCallbacksNow();
  static bool Exists();

 private:
  void RunCallbacks();

  Lock lock_;
  std::vector<Closure> tasks_;  // guarded by lock_
  AtExitManager* previous_;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_AT_EXIT_H_
