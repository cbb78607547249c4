/*
 * Opens a WMI connection to ROOT\CIMV2 and runs WQL queries on it, returning each result object as
 * the string values of the requested properties. Open performs the COM setup steps in order, stops
 * at the first failure and undoes what it did. The object then owns the locator and services
 * interfaces until it is destroyed.
 */
#include "datareport/internal/wmi_connection.h"

#include <windows.h>
#include <objbase.h>
#include <wbemidl.h>

namespace kpg {

namespace {

class Bstr {
 public:
  // The length is passed explicitly, so the BSTR holds the whole string, including any embedded
  // nulls.
  explicit Bstr(const std::wstring& text) : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

template <typename T>
void ReleaseIf(T* object) {
  if (object) object->Release();
}

}  // namespace

std::unique_ptr<WmiConnection> WmiConnection::Open() {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE also counts as success, so every successful init is matched by one CoUninitialize.
  const bool com_initialized = SUCCEEDED(init);
  const HRESULT security =
      CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE,
                           nullptr, EOAC_NONE, nullptr);
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  // RPC_E_TOO_LATE means process security was already set earlier, and that setting is accepted.
  bool ok = SUCCEEDED(security) || security == RPC_E_TOO_LATE;
  if (ok) {
    ok = SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                    reinterpret_cast<void**>(&locator)));
  }
  if (ok) {
    const Bstr root(L"ROOT\\CIMV2");
    ok = SUCCEEDED(locator->ConnectServer(root.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services));
  }
  if (ok) {
    ok = SUCCEEDED(CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                     RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE));
  }
  if (!ok) {
    ReleaseIf(services);
    ReleaseIf(locator);
    if (com_initialized) CoUninitialize();
    return nullptr;
  }
  return std::unique_ptr<WmiConnection>(new WmiConnection(com_initialized, locator, services));
}

WmiConnection::WmiConnection(bool com_initialized, IWbemLocator* locator, IWbemServices* services)
    : com_initialized_(com_initialized), locator_(locator), services_(services) {}

WmiConnection::~WmiConnection() {
  // Open never builds an object with null interfaces, so both can be released without checks.
  services_->Release();
  locator_->Release();
  if (com_initialized_) CoUninitialize();
}

std::vector<std::vector<std::wstring>> WmiConnection::Query(const std::wstring& wql,
                                                            const std::vector<std::wstring>& properties) {
  std::vector<std::vector<std::wstring>> objects;
  const Bstr language(L"WQL");
  const Bstr query(wql);
  IEnumWbemClassObject* results = nullptr;
  if (FAILED(services_->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                  nullptr, &results))) {
    return objects;
  }
  for (;;) {
    IWbemClassObject* object = nullptr;
    ULONG returned = 0;
    // Blocks until an object arrives; the loop ends on anything other than a returned object,
    // including the end of the results.
    if (results->Next(WBEM_INFINITE, 1, &object, &returned) != WBEM_S_NO_ERROR || returned == 0) break;
    std::vector<std::wstring> values;
    for (const std::wstring& name : properties) {
      VARIANT value;
      VariantInit(&value);
      // Properties that are missing or are not strings, such as null or numeric values, are
      // skipped, so a row can have fewer entries than the properties list and the remaining
      // entries shift to lower positions.
      if (SUCCEEDED(object->Get(name.c_str(), 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
          value.bstrVal) {
        values.emplace_back(value.bstrVal, SysStringLen(value.bstrVal));
      }
      VariantClear(&value);
    }
    // Every object adds a row, even when none of its properties were strings.
    objects.push_back(std::move(values));
    object->Release();
  }
  results->Release();
  return objects;
}

}  // namespace kpg
