// ChromeThreadRunner: reference-counted start and stop of the named threads.
//
// Each StartThread takes one reference to the thread of that identifier
// (creating and starting it on the first); StopThread drops one, and the
// last one stops and joins the thread. All operations are static and may be
// called from any thread except the named threads' own Init and CleanUp
// hooks (a start holds the runner's lock until the new thread has run Init).
//
// The runner's state is process-wide, created on first use and destroyed
// by the runtime's at-exit clean-ups (StartUpMain), so a full shutdown
// leaves nothing behind and the next use starts afresh.
#ifndef KS_BASE_CHROME_THREAD_RUNNER_H_
#define KS_BASE_CHROME_THREAD_RUNNER_H_

#include "base/chrome_thread.h"
#include "base/ks_export.h"

namespace ks {
namespace base {

class KS_BASE_API ChromeThreadRunner {
 public:
  ChromeThreadRunner() = delete;

  // 1: the thread already ran and one more reference was taken;
  // 0: the thread was created and started (MAIN and EVENT with a default
  // loop, UI and PLUGIN with a UI loop, IO with an IO loop);
  // -1: the identifier is not startable (FILE, or outside 0..5).
  static int StartThread(ChromeThread::ID id);
  // 0: one reference was dropped (the thread stops, joined before this
  // returns, when it was the last); -1: the runner has no thread for `id`.
  static int StopThread(ChromeThread::ID id);
  // Stops every thread the runner holds, whatever its count. Returns 0.
  static int ShutDownAllThreads();
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_CHROME_THREAD_RUNNER_H_
