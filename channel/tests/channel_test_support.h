// Shared by the channel tests: a fixture that runs the framework's named
// threads (MAIN, EVENT and IO) for each test, running a task on one of them
// and waiting for it, and unique pipe names.
#ifndef KS_CHANNEL_TESTS_CHANNEL_TEST_SUPPORT_H_
#define KS_CHANNEL_TESTS_CHANNEL_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/chrome_thread.h"

namespace ks {
namespace channel {
namespace test {

// Generous limit for anything a named thread or the pipe does for a test.
constexpr int kWaitMs = 60000;

// "ks_channel_test." + this process's id + "." + tag + "." + counter.
std::string UniqueName(const char* tag);

class NamedThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `task` on `id` and waits for it (at most kWaitMs).
  static void On(base::ChromeThread::ID id, std::function<void()> task);
};

}  // namespace test
}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_TESTS_CHANNEL_TEST_SUPPORT_H_
