/*
 * Loads component libraries and fetches their class objects by calling the libraries'
 * DllGetClassObject and DllCanUnloadNow exports directly. XCoLoadClassObject wraps
 * XCoGetClassObject with LoadLibraryW, and XCoUnload gives back both the reference and the load.
 */
#include "base/xcom.h"

#include "base/module_export.h"

namespace ks {
namespace base {

namespace {

using DllGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

}  // namespace

HRESULT XCom::XCoGetClassObject(HINSTANCE module, const GUID& iid, void** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  // Out was cleared first, so this failure still leaves it null.
  if (module == nullptr) return E_INVALIDARG;
  const auto get_class_object = GetExport<DllGetClassObjectFn>(module, "DllGetClassObject");
  if (get_class_object == nullptr) return E_FAIL;

  void* object = nullptr;
  // GUID_NULL goes in as the class identifier; only the interface id comes from the caller.
  const HRESULT hr = get_class_object(GUID_NULL, iid, &object);
  if (hr == S_OK && object != nullptr) {
    *out = object;
    return S_OK;
  }
  // Whatever came back is not handed out, so no reference may stay behind,
  // and a success code without an object must not read as success.
  if (object != nullptr) static_cast<IUnknown*>(object)->Release();
  // A success code other than S_OK (S_FALSE, say), or S_OK with a null object, becomes E_FAIL.
  return FAILED(hr) ? hr : E_FAIL;
}

HRESULT XCom::XCoLoadClassObject(const wchar_t* library_path, const GUID& iid, HINSTANCE* out_module,
                                 void** out_object) {
  if (out_module != nullptr) *out_module = nullptr;
  if (out_object != nullptr) *out_object = nullptr;
  if (library_path == nullptr || *library_path == L'\0' || out_module == nullptr || out_object == nullptr) {
    return E_INVALIDARG;
  }
  HINSTANCE module = LoadLibraryW(library_path);
  if (module == nullptr) {
    const DWORD error = GetLastError();
    // A zero error code becomes E_FAIL, so a failed load never reads as success.
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  const HRESULT hr = XCoGetClassObject(module, iid, out_object);
  if (FAILED(hr)) {
    // Undoes this call's load, so a failure leaves the library loaded no more often than before.
    FreeLibrary(module);
    return hr;
  }
  *out_module = module;
  return hr;
}

HRESULT XCom::XCoRelease(IUnknown* object) {
  if (object == nullptr) return E_INVALIDARG;
  return object->Release() > 0 ? 1 : 0;
}

HRESULT XCom::XCoUnload(HINSTANCE module, IUnknown* object) {
  if (module == nullptr || object == nullptr) return E_INVALIDARG;
  // DllCanUnloadNow is asked only after the last reference goes. A missing export or a
  // non-negative answer, S_FALSE included, lets FreeLibrary run.
  if (object->Release() == 0) {
    const auto can_unload_now = GetExport<DllCanUnloadNowFn>(module, "DllCanUnloadNow");
    if (can_unload_now != nullptr && FAILED(can_unload_now())) return S_OK;
  }
  FreeLibrary(module);
  return S_OK;
}

}  // namespace base
}  // namespace ks
