#include "standin_client.h"

#include "framework/zavaz_api.h"
#include "ks_test/utf8.h"
#include "standin_record.h"
#include "standin_signals.h"

namespace ks_standin {

namespace {

// Bounds both the wait at the client gate and the run in Serve.
constexpr DWORD kLifetimeMs = 10 * 60 * 1000;

std::wstring AsciiLower(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

std::wstring ThisExe() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return std::wstring(path, n);
}

}  // namespace

// One hosted service: its handle and what its listener needs.
struct StandinClient::Service {
  std::wstring name;
  std::wstring exe;
  void* handle = nullptr;

  // EVENT thread.
  static bool __cdecl OnMessage(void* user_data, int32_t source, const void* data, uint32_t size, void**,
                                uint32_t*) {
    const Service* service = static_cast<const Service*>(user_data);
    MessageRecord record;
    record.pid = GetCurrentProcessId();
    record.service = service->name;
    record.source = source;
    record.bytes.assign(static_cast<const char*>(data), size);
    AppendMessageRecord(service->exe, record);
    // Released only after the record is written, so a test woken by this signal finds the message
    // in the file.
    ReleaseSignal(kMessageReceived);
    return true;
  }
};

ClientIdentity IdentityFromArgs(const std::vector<std::wstring>& argv) {
  ClientIdentity id;
  size_t at = 0;
  while (at < argv.size() && AsciiLower(argv[at]) != L"-scmd") ++at;
  bool have_oemid = false, have_uid = false;
  // Three positional values follow "-scmd", then key/value pairs; the first
  // occurrence of a key counts.
  for (size_t i = at + 4; at < argv.size() && i + 1 < argv.size(); i += 2) {
    const std::wstring key = AsciiLower(argv[i]);
    if (key == L"-oemid" && !have_oemid) {
      id.oemid = argv[i + 1];
      have_oemid = true;
    } else if (key == L"-uid" && !have_uid) {
      id.uid = argv[i + 1];
      have_uid = true;
    }
  }
  // An "-oemid" or "-uid" given with an empty value falls back here too.
  if (id.oemid.empty()) id.oemid = L"0";
  if (id.uid.empty()) id.uid = L"guest";
  return id;
}

StandinClient::StandinClient() = default;

StandinClient::~StandinClient() {
  for (HANDLE mutex : mutexes_) CloseHandle(mutex);
  // The last shut-down stops the messaging threads, so no listener runs
  // once the services are deleted.
  for (const auto& service : services_) {
    if (service->handle) ZAVAZ_ShutDown(service->handle);
  }
}

void StandinClient::HostService(const std::wstring& name) {
  // The running client hosts the service as its server.
  constexpr int kServerMode = 1;
  // The entry is stored before connecting, so the listener receives the service's final address.
  services_.push_back(std::make_unique<Service>(Service{name, ThisExe(), nullptr}));
  Service* service = services_.back().get();
  service->handle = ZAVAZ_Connect(kServerMode, ks_test::Utf8(name).c_str());
  // Without a handle no listener is added; the entry stays in services_ and the destructor skips
  // it.
  if (service->handle) ZAVAZ_AddListener(service->handle, &Service::OnMessage, service);
}

void StandinClient::HoldMutex(const std::wstring& name) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  // CreateMutexW also opens a mutex that already exists, and that one is held as well.
  if (!mutex) return;
  mutexes_.push_back(mutex);
  held_names_.push_back(name);
}

void StandinClient::Start() {
  Record record = DescribeThisProcess();
  const ClientIdentity id = IdentityFromArgs(record.argv);
  // Services and mutexes come up only after the gate wait returns.
  WaitAtClientGate(kLifetimeMs);
  HostService(L"kestro-" + id.oemid);
  HostService(L"kestro-" + id.oemid + L"-" + id.uid);
  HoldMutex(L"Global\\kestro-" + id.oemid);
  HoldMutex(L"Global\\kestro-" + id.oemid + L"-" + id.uid);
  // Lists only the mutexes actually created.
  record.holds = held_names_;
  AppendRecord(record);
  ReleaseSignal(kClientStarted);
}

void StandinClient::Hold(const std::vector<std::wstring>& names) {
  const std::wstring serve = L"serve:";
  for (const std::wstring& name : names) {
    // Every "serve:" name is hosted before any mutex is taken, whatever order the names come in.
    if (name.compare(0, serve.size(), serve) == 0) HostService(name.substr(serve.size()));
  }
  for (const std::wstring& name : names) {
    if (name.compare(0, serve.size(), serve) != 0) HoldMutex(name);
  }
  ReleaseSignal(kHolderReady);
}

void StandinClient::Serve() {
  HANDLE stop = OpenStopEvent();
  // If the stop event cannot be opened, Serve returns at once and the process ends.
  if (stop) {
    WaitForSingleObject(stop, kLifetimeMs);
    CloseHandle(stop);
  }
}

}  // namespace ks_standin
