#include "standin_client.h"

#include "standin_record.h"
#include "standin_signals.h"

namespace ks_standin {

namespace {

constexpr DWORD kLifetimeMs = 10 * 60 * 1000;

std::wstring AsciiLower(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

}  // namespace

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
  if (id.oemid.empty()) id.oemid = L"0";
  if (id.uid.empty()) id.uid = L"guest";
  return id;
}

StandinClient::~StandinClient() {
  for (HANDLE mutex : mutexes_) CloseHandle(mutex);
}

void StandinClient::HoldMutex(const std::wstring& name) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!mutex) return;
  mutexes_.push_back(mutex);
  held_names_.push_back(name);
}

void StandinClient::Start() {
  Record record = DescribeThisProcess();
  const ClientIdentity id = IdentityFromArgs(record.argv);
  HoldMutex(L"Global\\kestro-" + id.oemid);
  HoldMutex(L"Global\\kestro-" + id.oemid + L"-" + id.uid);
  record.holds = held_names_;
  AppendRecord(record);
  ReleaseSignal(kClientStarted);
}

void StandinClient::Hold(const std::vector<std::wstring>& names) {
  for (const std::wstring& name : names) HoldMutex(name);
  ReleaseSignal(kHolderReady);
}

void StandinClient::Serve() {
  HANDLE stop = OpenStopEvent();
  if (stop) {
    WaitForSingleObject(stop, kLifetimeMs);
    CloseHandle(stop);
  }
}

}  // namespace ks_standin
