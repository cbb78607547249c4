// The exported lock classes and the DLL's export table.
#include "datareport/kpg_lock.h"

#include <gtest/gtest.h>
#include <process.h>

#include <algorithm>

#include "ks_test/bin_dir.h"
#include "ks_test/pe_exports.h"

namespace {

// The result starts at -1, so a value the thread never wrote can be told apart from tryLock's 0 or
// 1.
struct TryLockJob {
  KPGLock* lock;
  int result;
};

unsigned __stdcall TryLockThread(void* arg) {
  TryLockJob* job = static_cast<TryLockJob*>(arg);
  job->result = job->lock->tryLock();
  // The thread leaves the section again when it got it, so the next check from a fresh thread
  // still sees the section free.
  if (job->result) job->lock->unlock();
  return 0;
}

// tryLock from another thread (a critical section is recursive for its owner).
int TryLockElsewhere(KPGLock* lock) {
  TryLockJob job = {lock, -1};
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, TryLockThread, &job, 0, nullptr));
  // tryLock never blocks, so the wait ends as soon as the thread has tried once.
  WaitForSingleObject(thread, 30000);
  CloseHandle(thread);
  return job.result;
}

TEST(KPGLockTest, LockExcludesOtherThreadsUntilUnlocked) {
  KPGLock lock;
  EXPECT_NE(0, TryLockElsewhere(&lock));
  lock.lock();
  EXPECT_EQ(0, TryLockElsewhere(&lock));
  EXPECT_NE(0, lock.tryLock());  // the owner may enter again
  lock.unlock();
  // The two unlocks match the lock and the recursive tryLock. After only one, the test thread
  // would still own the section and the last check would fail.
  lock.unlock();
  EXPECT_NE(0, TryLockElsewhere(&lock));
}

TEST(KPGLockTest, GuardHoldsForItsScopeAndAcceptsNull) {
  KPGLock lock;
  {
    KPGLockIt guard(&lock);
    EXPECT_EQ(0, TryLockElsewhere(&lock));
  }
  EXPECT_NE(0, TryLockElsewhere(&lock));
  // This only checks that a guard over null constructs and destroys without entering anything.
  KPGLockIt nothing(nullptr);
}

TEST(KPGDataReportExportsTest, ClassesAreExported) {
  const std::vector<std::string> names = ks_test::ReadPeExportNames(ks_test::BinPath(L"KPGDataReport.dll"));
  ASSERT_FALSE(names.empty());
  // Each name encodes the class, the method and the parameter types. Changing one of these
  // signatures therefore needs the matching string here.
  for (const char* name : {"_ZN7KPGLock7tryLockEv", "_ZN9KPGLockItC1EP7KPGLock", "_ZN13KPGDataReport8StopSyncEv",
                           "_ZN13KPGDataReport4InitEPKwS1_S1_S1_S1_", "_ZN13KPGDataReport9PostEventEPKwS1_S1_y"}) {
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), name)) << name;
  }
}

}  // namespace
