/*
 * Backs the channel test fixture: SetUp starts the MAIN, EVENT and IO named threads and fails the
 * test if any does not start, TearDown shuts them all down, and On blocks on a posted task.
 */
#include "channel_test_support.h"

#include <windows.h>

#include <atomic>

#include "base/chrome_thread_runner.h"

namespace ks {
namespace channel {
namespace test {

using base::ChromeThread;

std::string UniqueName(const char* tag) {
  static std::atomic<int> counter{0};
  return "ks_channel_test." + std::to_string(GetCurrentProcessId()) + "." + tag + "." + std::to_string(counter++);
}

void NamedThreadsTest::SetUp() {
  for (ChromeThread::ID id : {ChromeThread::MAIN, ChromeThread::EVENT, ChromeThread::IO})
    ASSERT_EQ(0, base::ChromeThreadRunner::StartThread(id));
}

void NamedThreadsTest::TearDown() { base::ChromeThreadRunner::ShutDownAllThreads(); }

void NamedThreadsTest::On(ChromeThread::ID id, std::function<void()> task) {
  // Capturing task by reference relies on the post waiting for the task to finish.
  ASSERT_TRUE(ChromeThread::PostWaitableTask(id, KS_FROM_HERE, [&task] { task(); }, kWaitMs));
}

}  // namespace test
}  // namespace channel
}  // namespace ks
