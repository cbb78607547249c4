/*
 * Picks the host for statistics requests: the environment override when it fits in 255 characters
 * and passes the character check, otherwise the host fixed at build time.
 */
#include "datareport/internal/endpoint_host.h"

#include <windows.h>

#ifndef KPG_DATAREPORT_DEFAULT_HOST
#error "KPG_DATAREPORT_DEFAULT_HOST must be defined by the build"
#endif

// Two levels let the macro's value expand before L is pasted onto it.
#define KPG_WIDEN2(x) L##x
#define KPG_WIDEN(x) KPG_WIDEN2(x)

namespace kpg {

const wchar_t kEndpointHostVariable[] = L"KPG_DATAREPORT_HOST";

std::wstring DefaultEndpointHost() { return KPG_WIDEN(KPG_DATAREPORT_DEFAULT_HOST); }

bool IsValidEndpointHost(const std::wstring& host) {
  if (host.empty() || host.size() > 255) return false;
  for (wchar_t c : host) {
    const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                    c == L'.' || c == L'-' || c == L':' || c == L'[' || c == L']';
    if (!ok) return false;
  }
  return true;
}

std::wstring EndpointHost() {
  wchar_t value[256];
  const DWORD n = GetEnvironmentVariableW(kEndpointHostVariable, value, 256);
  // Zero means unset or empty; 256 or more is the size a too-long value would need, so both fall
  // back to the built-in host.
  if (n > 0 && n < 256) {
    const std::wstring host(value, n);
    if (IsValidEndpointHost(host)) return host;
  }
  return DefaultEndpointHost();
}

}  // namespace kpg
