// KPGDataReport with its protected members opened up for tests; it links
// against KPGDataReport.dll like any host program.
#ifndef DATAREPORT_TESTS_TEST_REPORT_H_
#define DATAREPORT_TESTS_TEST_REPORT_H_

#include "datareport/kpg_data_report.h"

namespace kpg_test {

// Only widens access: the using-declarations make KPGDataReport's protected members public without
// changing them, so a test can read the fields and call MakeUrl or PostData on a real instance.
class TestReport : public KPGDataReport {
 public:
  using KPGDataReport::AddTimeValue;
  using KPGDataReport::GetMid;
  using KPGDataReport::GetTalloMid;
  using KPGDataReport::GetTickNow;
  using KPGDataReport::MakeUrl;
  using KPGDataReport::PostData;

  using KPGDataReport::bve;
  using KPGDataReport::cha;
  using KPGDataReport::channel_desc;
  using KPGDataReport::dty;
  using KPGDataReport::extra_query;
  using KPGDataReport::gam;
  using KPGDataReport::gse;
  using KPGDataReport::ive;
  using KPGDataReport::lla;
  using KPGDataReport::machine;
  using KPGDataReport::machine_info_thread;
  using KPGDataReport::mid;
  using KPGDataReport::mpassport;
  using KPGDataReport::os;
  using KPGDataReport::pas;
  using KPGDataReport::pid;
  using KPGDataReport::pro;
  using KPGDataReport::ref;
  using KPGDataReport::ref_desc;
  using KPGDataReport::rso;
  using KPGDataReport::rso_desc;
  using KPGDataReport::sco;
  using KPGDataReport::sdk_ver;
  using KPGDataReport::session_id;
  using KPGDataReport::sre;
  using KPGDataReport::tallo_mid;
  using KPGDataReport::trace_id;
  using KPGDataReport::uid;
  using KPGDataReport::uve;

  // Waits until the machine-information task has stored its results.
  bool WaitForMachineInfo(DWORD timeout_ms) {
    // GetMachineInfoReady() is asked first, so no wait happens when it is already true; otherwise
    // the call waits on machine_info_event for at most timeout_ms and is true only if the event is
    // signaled.
    return GetMachineInfoReady() || WaitForSingleObject(machine_info_event, timeout_ms) == WAIT_OBJECT_0;
  }
};

}  // namespace kpg_test

#endif  // DATAREPORT_TESTS_TEST_REPORT_H_
