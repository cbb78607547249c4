#include "base/start_up_main.h"

#include "base/at_exit.h"
#include "base/chrome_thread_runner.h"
#include "base/lock.h"

namespace ks {
namespace base {

namespace {

// Start-up and shutdown are serialised by one lock, so a start racing the
// last shutdown either keeps the runtime alive or begins after it is gone.
Lock& StartupLock() {
  static Lock* const lock = new Lock;
  return *lock;
}

int g_use_count = 0;                  // guarded by StartupLock()
AtExitManager* g_at_exit = nullptr;   // guarded by StartupLock()

}  // namespace

int StartUpMain::StartupChromeLib() {
  AutoLock hold(StartupLock());
  if (!g_at_exit) g_at_exit = new AtExitManager;
  return ++g_use_count;
}

void StartUpMain::ShutdownChromeLib() {
  AutoLock hold(StartupLock());
  if (g_use_count == 0) return;
  if (--g_use_count > 0) return;
  ChromeThreadRunner::ShutDownAllThreads();
  delete g_at_exit;  // runs the clean-ups, the runner's destruction among them
  g_at_exit = nullptr;
}

}  // namespace base
}  // namespace ks
