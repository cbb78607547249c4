// Test controls exported by xcom_test_component.dll. The test resolves
// them with GetProcAddress; these are their signatures.
#ifndef KS_BASE_TESTS_XCOM_TEST_COMPONENT_H_
#define KS_BASE_TESTS_XCOM_TEST_COMPONENT_H_

#include <windows.h>

extern "C" {

// What the next DllGetClassObject calls return: get_result, with a new
// object when give_object is non-zero. DllCanUnloadNow returns
// can_unload_result. Defaults: S_OK, an object, S_OK.
using XcomTestConfigureFn = void(__stdcall*)(HRESULT get_result, int give_object, HRESULT can_unload_result);

struct XcomTestCounters {
  LONG live_objects;         // objects created and not yet destroyed
  LONG can_unload_calls;     // DllCanUnloadNow calls so far
  int last_clsid_was_null;   // the class id of the last DllGetClassObject call
  IID last_iid;              // and its interface id
};
using XcomTestReadCountersFn = void(__stdcall*)(XcomTestCounters* out);

}  // extern "C"

#endif  // KS_BASE_TESTS_XCOM_TEST_COMPONENT_H_
