// XCom: loads a component library and obtains its class object through the
// component-object conventions of Windows (the library's exported
// DllGetClassObject and DllCanUnloadNow), with no registry entries.
// Exported from KSLauncher.exe under these names.
//
// Results are HRESULTs: 0 (S_OK) for success, a negative value for every
// failure. On failure the out arguments are set to null.
//
// Ownership: a successful XCoLoadClassObject leaves the caller holding one
// reference to the object and one load of the library; XCoUnload gives
// both back.
#ifndef KS_BASE_XCOM_H_
#define KS_BASE_XCOM_H_

#include <windows.h>
#include <unknwn.h>

#include "base/ks_export.h"

namespace ks {
namespace base {

class KS_BASE_API XCom {
 public:
  // Calls the module's DllGetClassObject with the null class identifier and
  // iid. E_INVALIDARG for a null module or out; E_FAIL when the export is
  // missing or it reports success without an object (an object it returns
  // alongside a failure is released); else the export's own result.
  static HRESULT XCoGetClassObject(HINSTANCE module, const GUID& iid, void** out);

  // Loads the library (LoadLibraryW) and gets its class object as above.
  // E_INVALIDARG for a null or empty path or a null out argument; the
  // HRESULT of LoadLibraryW's error when the library cannot be loaded. On
  // any failure the library is not left loaded.
  static HRESULT XCoLoadClassObject(const wchar_t* library_path, const GUID& iid, HINSTANCE* out_module,
                                    void** out_object);

  // Releases one reference: 1 when references remain, 0 when the count
  // reached zero, E_INVALIDARG for null.
  static HRESULT XCoRelease(IUnknown* object);

  // Releases one reference to the object and then the load of the library
  // (FreeLibrary, one per load), also when the object still has
  // references. The library stays loaded only when the object's count
  // reached zero and the library's DllCanUnloadNow returns a negative
  // value. 0, or E_INVALIDARG when either argument is null.
  static HRESULT XCoUnload(HINSTANCE module, IUnknown* object);
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_XCOM_H_
