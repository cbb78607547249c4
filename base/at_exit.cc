#include "base/at_exit.h"

#include <atomic>

namespace ks {
namespace base {

namespace {
// Managers nest like a stack (a test may make its own); the newest is used.
std::atomic<AtExitManager*> g_top_manager{nullptr};
}  // namespace

AtExitManager::AtExitManager() : previous_(g_top_manager.exchange(this)) {}

AtExitManager::~AtExitManager() {
  RunCallbacks();
  g_top_manager.store(previous_);
}

bool AtExitManager::RegisterTask(Closure task) {
  AtExitManager* manager = g_top_manager.load();
  if (!manager) return false;
  AutoLock lock(manager->lock_);
  manager->tasks_.push_back(std::move(task));
  return true;
}

void AtExitManager::ProcessCallbacksNow() {
  if (AtExitManager* manager = g_top_manager.load()) manager->RunCallbacks();
}

void AtExitManager::RunCallbacks() {
  for (;;) {
    Closure task;
    {
      AutoLock lock(lock_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.back());
      tasks_.pop_back();
    }
    // Without the lock: a clean-up may register another one.
    task.Run();
  }
}

bool AtExitManager::Exists() { return g_top_manager.load() != nullptr; }

}  // namespace base
}  // namespace ks
