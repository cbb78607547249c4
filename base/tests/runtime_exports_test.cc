// KSLauncher.exe exports the runtime's named-thread operations; a name
// missing from its export table breaks the modules that import it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ks_test/bin_dir.h"
#include "ks_test/pe_exports.h"

namespace {

TEST(RuntimeExportsTest, NamedThreadOperations) {
  // An empty list fails here, before any per-name check runs.
  const std::vector<std::string> names = ks_test::ReadPeExportNames(ks_test::BinPath(L"KSLauncher.exe"));
  ASSERT_FALSE(names.empty());
  // A substring match, because each mangled name also carries parameter types after the function
  // name, which this test does not pin down.
  auto exported = [&](const std::string& part) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return n.find(part) != std::string::npos; });
  };
  // Itanium-mangled member names: ks::base::<class>::<function>.
  const char* const kChromeThread = "N2ks4base12ChromeThread";
  for (const char* fn : {"8PostTask", "15PostDelayedTask", "19PostNonNestableTask", "26PostNonNestableDelayedTask",
                         "16PostTaskAndReply", "16PostWaitableTask", "20PostBlockingPoolTask",
                         "28PostBlockingPoolTaskAndReply", "29PostBlockingPoolSequencedTask",
                         "27PostBlockingPoolTaskAndWait", "20TransferBlockingTask", "19SignalBlockingEvent",
                         "15GetBlockingPool", "11CurrentlyOn", "18IsMessageLoopValid",
                         "26GetCurrentThreadIdentifier", "28GetMessageLoopProxyForThread", "11SetDelegate"}) {
    // Each part begins with its name's length as the mangling requires, so a wrong count matches
    // nothing.
    EXPECT_TRUE(exported(std::string(kChromeThread) + fn)) << fn;
  }
  // Members of other classes are checked whole; the last entry is a class name alone, matched by
  // any of its exported members.
  for (const char* fn : {"N2ks4base18ChromeThreadRunner11StartThread", "N2ks4base18ChromeThreadRunner10StopThread",
                         "N2ks4base18ChromeThreadRunner18ShutDownAllThreads",
                         "N2ks4base11StartUpMain16StartupChromeLib", "N2ks4base11StartUpMain17ShutdownChromeLib",
                         "N2ks4base22ThreadMessageLoopProxy"}) {
    EXPECT_TRUE(exported(fn)) << fn;
  }
}

}  // namespace
