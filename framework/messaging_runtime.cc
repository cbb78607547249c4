#include "framework/messaging_runtime.h"

#include "base/chrome_thread_runner.h"
#include "base/lock.h"
#include "base/start_up_main.h"

namespace ks {
namespace framework {

using base::ChromeThread;
using base::ChromeThreadRunner;

namespace {

struct RuntimeState {
  base::Lock lock;
  bool started = false;  // guarded by lock
};

RuntimeState& State() {
  static RuntimeState* const state = new RuntimeState;  // used until the process ends
  return *state;
}

}  // namespace

bool StartMessagingRuntime() {
  RuntimeState& state = State();
  base::AutoLock hold(state.lock);
  if (state.started) return true;
  base::StartUpMain::StartupChromeLib();
  bool all = true;
  for (ChromeThread::ID id : {ChromeThread::MAIN, ChromeThread::EVENT, ChromeThread::IO}) {
    if (ChromeThreadRunner::StartThread(id) == -1) all = false;
  }
  state.started = all;
  return all;
}

void StopMessagingRuntime() {
  RuntimeState& state = State();
  base::AutoLock hold(state.lock);
  if (!state.started) return;
  // EVENT first: its callbacks may still post to MAIN; IO last, so the
  // pipes closed on MAIN finish closing.
  for (ChromeThread::ID id : {ChromeThread::EVENT, ChromeThread::MAIN, ChromeThread::IO})
    ChromeThreadRunner::StopThread(id);
  base::StartUpMain::ShutdownChromeLib();
  state.started = false;
}

}  // namespace framework
}  // namespace ks
