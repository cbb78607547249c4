// A component library for the XCom tests. Its state lives as long as the
// library stays loaded; a fresh load starts from the defaults.
#include "xcom_test_component.h"

#include <unknwn.h>

namespace {

// Defaults a fresh load starts from: success, an object handed out, and unloading allowed.
HRESULT g_get_result = S_OK;
bool g_give_object = true;
HRESULT g_can_unload_result = S_OK;
// Zero-initialised; the test reads these only through XcomTestReadCounters.
XcomTestCounters g_counters = {};

class Object final : public IUnknown {
 public:
  // Counted here and uncounted in Release on the last reference, so live_objects is the number of
  // objects not yet fully released.
  Object() { InterlockedIncrement(&g_counters.live_objects); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Only IUnknown is answered; *out was cleared first, so any failure leaves it null.
    if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IUnknown*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG refs = InterlockedDecrement(&refs_);
    // Deletes itself when the count reaches zero; the return is the count after the decrement.
    if (refs == 0) {
      InterlockedDecrement(&g_counters.live_objects);
      delete this;
    }
    return static_cast<ULONG>(refs);
  }

 private:
  // Starts at 1 for the reference handed to the caller of DllGetClassObject.
  LONG refs_ = 1;
};

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  // Records whether the class id was the null GUID and which interface was asked for; iid does not
  // choose what is returned.
  g_counters.last_clsid_was_null = IsEqualGUID(clsid, GUID_NULL);
  g_counters.last_iid = iid;
  *out = g_give_object ? static_cast<IUnknown*>(new Object) : nullptr;
  return g_get_result;
}

__declspec(dllexport) HRESULT __stdcall DllCanUnloadNow() {
  // Counted so the test can see whether DllCanUnloadNow was called at all.
  InterlockedIncrement(&g_counters.can_unload_calls);
  return g_can_unload_result;
}

__declspec(dllexport) void __stdcall XcomTestConfigure(HRESULT get_result, int give_object,
                                                       HRESULT can_unload_result) {
  g_get_result = get_result;
  // Any nonzero int means true.
  g_give_object = give_object != 0;
  g_can_unload_result = can_unload_result;
}

// Copies the whole counter struct in one assignment.
__declspec(dllexport) void __stdcall XcomTestReadCounters(XcomTestCounters* out) { *out = g_counters; }

}  // extern "C"
