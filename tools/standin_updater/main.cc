// kestroupdate.exe, the stand-in updater: records its command line beside
// itself (standin_record.h), tells a waiting test (standin_signals.h) and
// exits. It fetches nothing.
#include <windows.h>

#include "standin_record.h"
#include "standin_signals.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  ks_standin::AppendRecord(ks_standin::DescribeThisProcess());
  ks_standin::ReleaseSignal(ks_standin::kUpdaterStarted);
  return 0;
}
