#include "standin_signals.h"

namespace ks_standin {

const wchar_t kClientStarted[] = L"client-started";
const wchar_t kUpdaterStarted[] = L"updater-started";
const wchar_t kHolderReady[] = L"holder-ready";
const wchar_t kMessageReceived[] = L"message-received";
const wchar_t kStop[] = L"stop";
const wchar_t kClientGate[] = L"client-gate";
const wchar_t kClientAtGate[] = L"client-at-gate";

std::wstring SignalPrefix() {
  wchar_t value[256];
  const DWORD n = GetEnvironmentVariableW(L"KS_STANDIN_EVENTS", value, 256);
  // Zero means unset or empty, and 256 or more is the size needed when the value would not fit;
  // both fall back to the default.
  if (n == 0 || n >= 256) return L"Local\\kestro-standin-";
  return std::wstring(value, n);
}

void ReleaseSignal(const wchar_t* signal) {
  HANDLE semaphore =
      OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, (SignalPrefix() + signal).c_str());
  if (!semaphore) return;
  ReleaseSemaphore(semaphore, 1, nullptr);
  CloseHandle(semaphore);
}

HANDLE OpenStopEvent() {
  return CreateEventW(nullptr, TRUE, FALSE, (SignalPrefix() + kStop).c_str());
}

void WaitAtClientGate(DWORD timeout_ms) {
  // Opened, never created: without a test that set up the gate there is
  // nothing to wait for.
  HANDLE gate = OpenEventW(SYNCHRONIZE, FALSE, (SignalPrefix() + kClientGate).c_str());
  if (!gate) return;
  // The signal goes out before the wait. The wait's result is ignored, so on a timeout the client
  // simply goes on.
  ReleaseSignal(kClientAtGate);
  WaitForSingleObject(gate, timeout_ms);
  CloseHandle(gate);
}

}  // namespace ks_standin
