#include "datareport/kpg_data_report.h"

#include <process.h>
#include <rpc.h>
#include <time.h>

#include <memory>

#include "datareport/internal/endpoint_host.h"
#include "datareport/internal/ks_http_utility.h"
#include "datareport/internal/machine_identity.h"
#include "datareport/internal/machine_info.h"
#include "datareport/internal/md5.h"
#include "datareport/internal/os_description.h"
#include "datareport/internal/report_request.h"
#include "datareport/internal/system_hardware_sources.h"
#include "datareport/internal/utf8.h"

namespace {

constexpr unsigned long long kHeartbeatIntervalMs = 300000;
constexpr DWORD kPollIntervalMs = 100;
constexpr DWORD kPosterStopWaitMs = 5000;
constexpr DWORD kMachineInfoStopWaitMs = 2000;

bool Given(const wchar_t* text) { return text && *text; }

// Each flag is read and written under its own lock, one access at a time.
bool LockedRead(KPGLock* lock, const bool& flag) {
  KPGLockIt guard(lock);
  return flag;
}

void LockedWrite(KPGLock* lock, bool* flag, bool value) {
  KPGLockIt guard(lock);
  *flag = value;
}

void AssignIfGiven(std::wstring* field, const wchar_t* text) {
  if (Given(text)) *field = text;
}

HANDLE StartThread(unsigned(__stdcall* entry)(void*), void* argument) {
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, entry, argument, 0, nullptr));
}

// Waits for a thread to end; terminates it when it does not end in time.
// Closes the handle either way. True when it ended by itself.
bool JoinThread(HANDLE* thread, DWORD limit_ms) {
  bool ended = true;
  if (WaitForSingleObject(*thread, limit_ms) != WAIT_OBJECT_0) {
    TerminateThread(*thread, 1);
    ended = false;
  }
  CloseHandle(*thread);
  *thread = nullptr;
  return ended;
}

// The session id: MD5 of the UTF-16LE bytes of a new UUID's text, or of
// the current time when no UUID can be made.
std::wstring NewSessionId() {
  std::wstring text;
  UUID uuid;
  if (UuidCreate(&uuid) == RPC_S_OK) {
    RPC_WSTR uuid_text = nullptr;
    if (UuidToStringW(&uuid, &uuid_text) == RPC_S_OK) {
      text = reinterpret_cast<wchar_t*>(uuid_text);
      RpcStringFreeW(&uuid_text);
    }
  }
  if (text.empty()) text = std::to_wstring(_time64(nullptr));
  return kpg::Widen(kpg::Md5Hex(text.data(), text.size() * sizeof(wchar_t)));
}

bool SendReport(const std::wstring& url) {
  std::wstring body;
  std::wstring cookies;
  return kpg::HttpGet(url.c_str(), std::map<std::wstring, std::wstring>(), body, cookies);
}

// What the detached final sender owns: the URLs and a reference on this
// library, so the host may free the library while the sender still runs.
struct FinalList {
  HMODULE library;
  std::vector<std::wstring> urls;
};

}  // namespace

KPGDataReport::KPGDataReport() {
  post_done_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  machine_info_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

KPGDataReport::~KPGDataReport() {
  StopSync();
  EndStoppedPoster();
  EndMachineInfoThread();
  if (post_done_event) CloseHandle(post_done_event);
  if (machine_info_event) CloseHandle(machine_info_event);
}

bool KPGDataReport::Init(const wchar_t* pro_text, const wchar_t* ive_text, const wchar_t* dty_text,
                         const wchar_t* cha_text, const wchar_t* channel_desc_text) {
  if (!Given(pro_text) || !Given(ive_text) || !Given(dty_text) || !Given(cha_text)) return false;
  const std::wstring new_session_id = NewSessionId();
  {
    KPGLockIt guard(&info_lock);
    machine = L"pc";
    sdk_ver = L"tl-cpp-2.2.4";
    lla = L"zh_cn";
    pro = pro_text;
    ive = ive_text;
    uve = ive_text;
    dty = dty_text;
    cha = cha_text;
    AssignIfGiven(&channel_desc, channel_desc_text);
    session_id = new_session_id;
  }
  if (GetMachineInfoReady()) return true;
  return StartMachineInfoThread();
}

bool KPGDataReport::InitSession(const wchar_t* pas_text, const wchar_t* uid_text, const wchar_t* rso_text,
                                const wchar_t* rso_desc_text, const wchar_t* ref_text, const wchar_t* ref_desc_text,
                                const wchar_t* gam_text, const wchar_t* gse_text, const wchar_t* mpassport_text,
                                const wchar_t* trace_id_text, const wchar_t* extra_query_text) {
  const SessionArgs args = {pas_text, uid_text, rso_text, rso_desc_text, ref_text, ref_desc_text,
                            nullptr,  gam_text, gse_text, mpassport_text, trace_id_text, extra_query_text};
  return ApplySession(args);
}

bool KPGDataReport::InitSessionWithPid(const wchar_t* pas_text, const wchar_t* uid_text, const wchar_t* rso_text,
                                       const wchar_t* rso_desc_text, const wchar_t* pid_text, const wchar_t* gam_text,
                                       const wchar_t* gse_text, const wchar_t* mpassport_text,
                                       const wchar_t* trace_id_text, const wchar_t* extra_query_text) {
  const SessionArgs args = {pas_text, uid_text, rso_text, rso_desc_text, nullptr,        nullptr,
                            pid_text, gam_text, gse_text, mpassport_text, trace_id_text, extra_query_text};
  return ApplySession(args);
}

bool KPGDataReport::ApplySession(const SessionArgs& args) {
  if (!Given(args.rso)) return false;
  SetSessionOk(false);
  {
    KPGLockIt guard(&info_lock);
    rso = args.rso;
    AssignIfGiven(&pas, args.pas);
    AssignIfGiven(&uid, args.uid);
    AssignIfGiven(&rso_desc, args.rso_desc);
    AssignIfGiven(&ref, args.ref);
    AssignIfGiven(&ref_desc, args.ref_desc);
    AssignIfGiven(&pid, args.pid);
    AssignIfGiven(&gam, args.gam);
    AssignIfGiven(&gse, args.gse);
    AssignIfGiven(&mpassport, args.mpassport);
    AssignIfGiven(&trace_id, args.trace_id);
    AssignIfGiven(&extra_query, args.extra_query);
  }
  SetSessionOk(true);
  return true;
}

// Machine-information thread -------------------------------------------------

bool KPGDataReport::StartMachineInfoThread() {
  if (machine_info_thread) {
    // One gathering at a time: a running one stores the information for
    // this Init too, and StopSync then has a single thread to wait for.
    if (WaitForSingleObject(machine_info_thread, 0) == WAIT_TIMEOUT) return true;
    CloseHandle(machine_info_thread);
    machine_info_thread = nullptr;
  }
  machine_info_thread = StartThread(InitMachineInfoThread, this);
  return machine_info_thread != nullptr;
}

bool KPGDataReport::EndMachineInfoThread() {
  // The thread itself is waited for, not machine_info_event: the event is
  // auto-reset, so after an earlier wait consumed it a second StopSync would
  // wait in vain, and with it signalled a later gathering could still run.
  if (!machine_info_thread) return true;
  return JoinThread(&machine_info_thread, kMachineInfoStopWaitMs);
}

unsigned __stdcall KPGDataReport::InitMachineInfoThread(void* report) {
  static_cast<KPGDataReport*>(report)->InitMachineInfo();
  return 0;
}

void KPGDataReport::InitMachineInfo() {
  std::wstring screen_size;
  std::wstring colour_depth;
  kpg::ScreenFacts(&screen_size, &colour_depth);
  const std::wstring os_name = kpg::OsDescription();
  const std::wstring mid_text = GetMid();
  const std::wstring tallo_mid_text = GetTalloMid();
  const std::wstring browser = kpg::BrowserVersion();
  {
    KPGLockIt guard(&info_lock);
    sre = screen_size;
    sco = colour_depth;
    os = os_name;
    mid = mid_text;
    tallo_mid = tallo_mid_text;
    bve = browser;
  }
  SetMachineInfoReady(true);
  SetEvent(machine_info_event);
}

std::wstring KPGDataReport::GetMid() {
  kpg::SystemHardwareSources hardware;
  return kpg::GetMidFrom(hardware);
}

std::wstring KPGDataReport::GetTalloMid() {
  kpg::SystemHardwareSources hardware;
  return kpg::GetTalloMidFrom(hardware);
}

// Poster thread ----------------------------------------------------------------

void KPGDataReport::Start() {
  if (post_thread) return;
  // A poster stopped by Stop() must be gone before quit is cleared, or it
  // would see the cleared flag and go on beside the new one.
  EndStoppedPoster();
  ResetEvent(post_done_event);
  SetQuit(false);
  start_tick = GetTickNow();
  last_heartbeat_tick = 0;
  post_thread = StartThread(PostDataThread, this);
}

void KPGDataReport::Stop() {
  if (!post_thread) return;
  SetQuit(true);
  if (stopped_post_thread_) CloseHandle(stopped_post_thread_);  // ended: Start waited for it
  stopped_post_thread_ = post_thread;
  post_thread = nullptr;
}

bool KPGDataReport::EndStoppedPoster() {
  if (!stopped_post_thread_) return true;
  return JoinThread(&stopped_post_thread_, kPosterStopWaitMs);
}

bool KPGDataReport::StopSync() {
  if (!post_thread) return true;
  SetQuit(true);
  bool result = true;
  if (WaitForSingleObject(post_done_event, kPosterStopWaitMs) != WAIT_OBJECT_0) {
    TerminateThread(post_thread, 1);
    result = false;
  }
  CloseHandle(post_thread);
  post_thread = nullptr;
  if (!EndMachineInfoThread()) result = false;
  return result;
}

unsigned __stdcall KPGDataReport::PostDataThread(void* report) {
  static_cast<KPGDataReport*>(report)->PostDataProc();
  return 0;
}

void KPGDataReport::PostDataProc() {
  // The client's own events start from an empty record, so nothing of a
  // queued event (format, oact, pid) carries over into them.
  const auto own_event = [this](const wchar_t* eid, unsigned long long dur) {
    struct_post_data event;
    event.eid = eid;
    event.dur = dur;
    AddTimeValue(event);
    return event;
  };
  struct_post_data queued;
  bool startup_sent = false;
  unsigned long long now = 0;
  // quit is looked at before every send of a pass, not only at its start:
  // a pass can take several request time-outs, and StopSync waits 5 s.
  for (;;) {
    now = GetTickNow();
    if (GetQuit()) break;
    if (GetMachineInfoReady() && GetSessionOk()) {
      if (!startup_sent) {
        startup_sent = PostData(own_event(L"startup", 0));  // retried next pass until it succeeds
        if (GetQuit()) break;
      }
      if (now - last_heartbeat_tick > kHeartbeatIntervalMs) {
        last_heartbeat_tick = now;
        PostData(own_event(L"heartbeat", now - start_tick));  // a failed heartbeat is dropped
        if (GetQuit()) break;
      }
      if (PopQueue(queued)) {
        // A failed event goes back to the front with its first stamps, so
        // events still leave in the order they were posted once the
        // endpoint answers again.
        if (!PostData(queued)) RequeueFront(queued);
      }
    }
    Sleep(kPollIntervalMs);
  }

  // The final list, sent whatever the ready flags say.
  std::vector<std::wstring> urls;
  if (!startup_sent) {
    urls.push_back(MakeUrl(own_event(L"startup", 0)));
    urls.push_back(MakeUrl(own_event(L"heartbeat", now - start_tick)));
  }
  if (PopQueueLast(queued)) urls.push_back(MakeUrl(queued));
  urls.push_back(MakeUrl(own_event(L"endup", now - start_tick)));
  PostAsync(urls);
  SetEvent(post_done_event);
}

void KPGDataReport::PostAsync(const std::vector<std::wstring>& urls) {
  std::unique_ptr<FinalList> list(new FinalList{nullptr, urls});
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&KPGDataReport::PostQuitDataThread), &list->library)) {
    list->library = nullptr;
  }
  const HMODULE library = list->library;
  HANDLE thread = StartThread(PostQuitDataThread, list.get());
  if (!thread) {
    if (library) FreeLibrary(library);
    return;  // the final requests are lost, as when the host exits first
  }
  list.release();  // owned by the sender now
  CloseHandle(thread);
}

unsigned __stdcall KPGDataReport::PostQuitDataThread(void* final_list) {
  std::unique_ptr<FinalList> list(static_cast<FinalList*>(final_list));
  for (const std::wstring& url : list->urls) SendReport(url);
  const HMODULE library = list->library;
  list.reset();
  if (library) FreeLibraryAndExitThread(library, 0);
  return 0;
}

bool KPGDataReport::PostData(const struct_post_data& data) { return PostData(MakeUrl(data)); }

bool KPGDataReport::PostData(const std::wstring& url) { return SendReport(url); }

unsigned long long KPGDataReport::GetTickNow() {
  using GetTickCount64Fn = ULONGLONG(WINAPI*)();
  const HMODULE kernel32 = GetModuleHandleW(L"KERNEL32.dll");
  const auto tick64 = kernel32 ? reinterpret_cast<GetTickCount64Fn>(
                                     reinterpret_cast<void*>(GetProcAddress(kernel32, "GetTickCount64")))
                               : nullptr;
  if (tick64) {
    const ULONGLONG now = tick64();
    if (now != 0) return now;
  }
  return GetTickCount();
}

// Events and the queue -----------------------------------------------------------

bool KPGDataReport::PostEvent(const wchar_t* eid_text, const wchar_t* eid_desc_text) {
  return PostEvent(eid_text, eid_desc_text, static_cast<const wchar_t*>(nullptr), 0ULL);
}

bool KPGDataReport::PostEvent(const wchar_t* eid_text, const wchar_t* eid_desc_text, unsigned long long dur) {
  return PostEvent(eid_text, eid_desc_text, static_cast<const wchar_t*>(nullptr), dur);
}

bool KPGDataReport::PostEvent(const wchar_t* eid_text, const wchar_t* eid_desc_text, const wchar_t* content_text) {
  return PostEvent(eid_text, eid_desc_text, content_text, 0ULL);
}

bool KPGDataReport::PostEvent(const wchar_t* eid_text, const wchar_t* eid_desc_text, const wchar_t* content_text,
                              unsigned long long dur) {
  if (!Given(eid_text)) return false;
  struct_post_data data;
  data.eid = eid_text;
  AssignIfGiven(&data.eid_desc, eid_desc_text);
  AssignIfGiven(&data.content, content_text);
  data.dur = dur;
  data.format = L"1";
  return PostEvent(data);
}

bool KPGDataReport::PostEventOldFormat(const wchar_t* oact_text, const wchar_t* pid_text) {
  if (!Given(oact_text) || !Given(pid_text)) return false;
  struct_post_data data;
  data.oact = oact_text;
  data.pid = pid_text;
  data.format = L"0";
  return PostEvent(data);
}

bool KPGDataReport::PostEvent(struct_post_data data) {
  AddTimeValue(data);
  PushQueue(data);
  return true;
}

void KPGDataReport::PushQueue(const struct_post_data& data) {
  KPGLockIt guard(&queue_lock);
  event_queue.push_back(data);
}

void KPGDataReport::RequeueFront(const struct_post_data& data) {
  KPGLockIt guard(&queue_lock);
  event_queue.push_front(data);
}

bool KPGDataReport::PopQueue(struct_post_data& data) {
  KPGLockIt guard(&queue_lock);
  if (event_queue.empty()) return false;
  data = event_queue.front();
  event_queue.pop_front();
  return true;
}

bool KPGDataReport::PopQueueLast(struct_post_data& data) {
  KPGLockIt guard(&queue_lock);
  if (event_queue.empty()) return false;
  data = event_queue.back();
  event_queue.pop_back();
  return true;
}

bool KPGDataReport::IsQueueEmpty() {
  KPGLockIt guard(&queue_lock);
  return event_queue.empty();
}

// Flags ---------------------------------------------------------------------

bool KPGDataReport::GetMachineInfoReady() { return LockedRead(&ready_lock, machine_info_ready); }
void KPGDataReport::SetMachineInfoReady(bool ready) { LockedWrite(&ready_lock, &machine_info_ready, ready); }
bool KPGDataReport::GetSessionOk() { return LockedRead(&session_lock, session_ok); }
void KPGDataReport::SetSessionOk(bool ok) { LockedWrite(&session_lock, &session_ok, ok); }
bool KPGDataReport::GetQuit() { return LockedRead(&quit_lock, quit); }
void KPGDataReport::SetQuit(bool value) { LockedWrite(&quit_lock, &quit, value); }

// Request text ----------------------------------------------------------------

void KPGDataReport::AddTimeValue(struct_post_data& data) {
  const __time64_t now = _time64(nullptr);
  // A step that yields nothing leaves the earlier value in place.
  const std::wstring seconds = kpg::EpochSecondsText(now);
  if (!seconds.empty()) data.time = seconds;
  const std::wstring local = kpg::LocalTimeText(now);
  if (!local.empty()) data.ati = local;
  const std::wstring digest = kpg::DigestKey(data.time);
  if (!digest.empty()) data.key = digest;
}

std::wstring KPGDataReport::MakeUrl(const struct_post_data& data) {
  KPGLockIt guard(&info_lock);
  // Main parameters, values verbatim: the first ten always, the rest when
  // they are not empty.
  const std::wstring dur_text = data.dur != 0 ? std::to_wstring(data.dur) : std::wstring();
  const std::wstring& pid_sent = data.pid.empty() ? pid : data.pid;
  std::wstring url = kpg::ReportBaseUrl(kpg::EndpointHost());
  kpg::AppendParams(&url, {{L"time=", data.time}, {L"key=", data.key}, {L"uid=", uid}, {L"pro=", pro}});
  kpg::AppendParamIfSet(&url, L"dur=", dur_text);
  kpg::AppendParams(&url, {{L"ati=", data.ati}, {L"mid=", mid}, {L"tallo_mid=", tallo_mid}, {L"pas=", pas},
                           {L"rso=", rso}});
  kpg::AppendParamsIfSet(&url, {{L"ive=", ive}, {L"uve=", uve}, {L"ref=", ref}, {L"pid=", pid_sent}, {L"os=", os},
                                {L"bve=", bve}, {L"sre=", sre}, {L"sco=", sco}, {L"lla=", lla}, {L"cha=", cha},
                                {L"gam=", gam}, {L"gse=", gse}});

  // Everything else travels inside the one escaped "extra" parameter.
  std::wstring extra = L"session_id=" + session_id;
  kpg::AppendParam(&extra, L"dty=", dty);
  if (dty == L"gas") extra += L"&session_type=game";
  kpg::AppendParamsIfSet(&extra, {{L"channel_desc=", channel_desc}, {L"ref_desc=", ref_desc},
                                  {L"rso_desc=", rso_desc}, {L"sdk_ver=", sdk_ver}, {L"machine=", machine},
                                  {L"mpassport=", mpassport}, {L"trace_id=", trace_id}});
  if (!extra_query.empty()) extra += L"&" + extra_query;
  kpg::AppendParamsIfSet(&extra, {{L"format=", data.format}, {L"oact=", data.oact}, {L"eid=", data.eid},
                                  {L"eid_desc=", data.eid_desc}, {L"content=", data.content}});
  for (const auto& param : data.params) {  // in key order
    if (param.first.empty() || param.second.empty()) continue;
    extra += L'&' + param.first + L'=' + param.second;
  }
  url += L"&extra=" + kpg::EscapeExtra(extra);
  return url;
}
