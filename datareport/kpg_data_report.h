// KPGDataReport: the usage-statistics client of KPGDataReport.dll.
//
// A host program creates one instance, calls Init once with its product
// data, InitSession (or InitSessionWithPid) whenever a user session starts,
// Start, then PostEvent while it runs, and StopSync (or Stop) when it ends.
// Every event becomes one HTTP GET request to the statistics endpoint, sent
// from a background thread in the order the events were posted.
//
// The endpoint host is built in; a deployment can send the requests
// elsewhere by setting the environment variable KPG_DATAREPORT_HOST of the
// host process to another host[:port] (see README.md).
//
// Threads:
//   - host threads: every public operation. Init, InitSession*, Start,
//     Stop and StopSync are called by one host thread at a time; PostEvent
//     and the queue operations may be called from any thread at any time.
//   - the machine-information thread (one per Init while the information
//     is not ready): reads the screen, OS, browser and machine identifiers
//     and stores them under info_lock.
//   - the poster thread (one per Start): every 100 ms sends the start-up
//     event until it succeeds, a heartbeat every five minutes and the
//     oldest queued event (put back in front when it fails); on quit it
//     hands the final requests to a detached sender thread and signals
//     post_done_event.
//   - the detached final sender: sends its own copy of the final URLs and
//     ends; it never touches the instance.
// Locks: info_lock guards the report strings, ready_lock, session_lock and
// quit_lock one flag each, queue_lock the event queue. No two are ever held
// at once.
#ifndef DATAREPORT_KPG_DATA_REPORT_H_
#define DATAREPORT_KPG_DATA_REPORT_H_

#include <windows.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "datareport/kpg_export.h"
#include "datareport/kpg_lock.h"

class KPG_DATAREPORT_API KPGDataReport {
 public:
  // One event. The member order is part of the exported interface.
  struct struct_post_data {
    std::wstring time;  // seconds since 1970 (UTC), stamped by AddTimeValue
    std::wstring key;   // request digest, stamped by AddTimeValue
    std::wstring ati;   // local time "%Y%m%d%H%M%S", stamped by AddTimeValue
    unsigned long long dur = 0;  // a duration; 0 means none
    std::wstring eid;
    std::wstring eid_desc;
    std::wstring content;
    std::map<std::wstring, std::wstring> params;  // sent in key order
    std::wstring oact;    // action of an old-format event
    std::wstring pid;     // overrides the session pid when not empty
    std::wstring format;  // "1" PostEvent, "0" PostEventOldFormat, "" own events
  };

  KPGDataReport();
  // Stops the client (StopSync) and waits for its threads.
  ~KPGDataReport();
  // A copy would share threads and handles with the original.
  KPGDataReport(const KPGDataReport&) = delete;
  KPGDataReport& operator=(const KPGDataReport&) = delete;

  // Product data. The first four are required (non-null, non-empty);
  // channel_desc is kept only when given. Renews the session id and starts
  // gathering machine information while it is not ready yet. False when an
  // argument is missing (nothing changes) or the thread cannot be started.
  bool Init(const wchar_t* pro, const wchar_t* ive, const wchar_t* dty, const wchar_t* cha,
            const wchar_t* channel_desc = nullptr);
  // Session data. rso is required; every other argument that is given
  // replaces the earlier value, one that is not keeps it.
  bool InitSession(const wchar_t* pas, const wchar_t* uid, const wchar_t* rso, const wchar_t* rso_desc = nullptr,
                   const wchar_t* ref = nullptr, const wchar_t* ref_desc = nullptr, const wchar_t* gam = nullptr,
                   const wchar_t* gse = nullptr, const wchar_t* mpassport = nullptr,
                   const wchar_t* trace_id = nullptr, const wchar_t* extra_query = nullptr);
  // The same with a session pid in fifth place; ref and ref_desc stay.
  bool InitSessionWithPid(const wchar_t* pas, const wchar_t* uid, const wchar_t* rso, const wchar_t* rso_desc = nullptr,
                          const wchar_t* pid = nullptr, const wchar_t* gam = nullptr, const wchar_t* gse = nullptr,
                          const wchar_t* mpassport = nullptr, const wchar_t* trace_id = nullptr,
                          const wchar_t* extra_query = nullptr);

  // Starts the poster thread unless one runs.
  void Start();
  // Asks the poster thread to finish and forgets it without waiting.
  void Stop();
  // Asks the poster thread to finish and waits for it (5 s) and for the
  // machine-information thread (2 s); a thread that does not finish in time
  // is terminated and the result is false. True at once without a poster.
  bool StopSync();

  // Queue an event; false (nothing queued) without an eid. The duration
  // is in the caller's unit; pass it as unsigned long long (a literal 0
  // would be ambiguous with the content overload).
  bool PostEvent(const wchar_t* eid, const wchar_t* eid_desc);
  bool PostEvent(const wchar_t* eid, const wchar_t* eid_desc, unsigned long long dur);
  bool PostEvent(const wchar_t* eid, const wchar_t* eid_desc, const wchar_t* content);
  bool PostEvent(const wchar_t* eid, const wchar_t* eid_desc, const wchar_t* content, unsigned long long dur);
  // An old-format event; both arguments are required.
  bool PostEventOldFormat(const wchar_t* oact, const wchar_t* pid);
  // Stamps the record (time, local time, key) and queues it; always true.
  bool PostEvent(struct_post_data data);

  void PushQueue(const struct_post_data& data);
  bool PopQueue(struct_post_data& data);
  bool PopQueueLast(struct_post_data& data);
  bool IsQueueEmpty();

  bool GetMachineInfoReady();
  void SetMachineInfoReady(bool ready);
  bool GetSessionOk();
  void SetSessionOk(bool ok);
  bool GetQuit();
  void SetQuit(bool quit);

 protected:
  void AddTimeValue(struct_post_data& data);
  unsigned long long GetTickNow();
  std::wstring GetMid();
  std::wstring GetTalloMid();
  void InitMachineInfo();
  std::wstring MakeUrl(const struct_post_data& data);
  bool PostData(const struct_post_data& data);
  bool PostData(const std::wstring& url);
  void PostAsync(const std::vector<std::wstring>& urls);
  void PostDataProc();

  static unsigned __stdcall InitMachineInfoThread(void* report);
  static unsigned __stdcall PostDataThread(void* report);
  static unsigned __stdcall PostQuitDataThread(void* final_list);

  // Report strings, guarded by info_lock.
  std::wstring pro;
  std::wstring mid;
  std::wstring tallo_mid;
  std::wstring ive;
  std::wstring uve;
  std::wstring os;
  std::wstring bve;
  std::wstring sre;
  std::wstring sco;
  std::wstring lla;
  std::wstring dty;
  std::wstring cha;
  std::wstring channel_desc;
  std::wstring sdk_ver;
  std::wstring machine;
  std::wstring session_id;
  std::wstring uid;
  std::wstring pas;
  std::wstring rso;
  std::wstring rso_desc;
  std::wstring ref;
  std::wstring ref_desc;
  std::wstring gam;
  std::wstring gse;
  std::wstring mpassport;
  std::wstring trace_id;
  std::wstring extra_query;
  std::wstring pid;

  KPGLock info_lock;
  KPGLock ready_lock;
  KPGLock session_lock;
  KPGLock quit_lock;
  KPGLock queue_lock;
  bool machine_info_ready = false;  // ready_lock
  bool session_ok = false;          // session_lock
  bool quit = false;                // quit_lock
  // Written by Start before the poster starts; then the poster's alone.
  unsigned long long start_tick = 0;
  unsigned long long last_heartbeat_tick = 0;
  HANDLE post_thread = nullptr;  // the running poster, owned by the host thread
  std::deque<struct_post_data> event_queue;  // queue_lock
  HANDLE post_done_event = nullptr;          // auto-reset; set by the poster as its last act
  HANDLE machine_info_thread = nullptr;      // owned by the host thread
  HANDLE machine_info_event = nullptr;       // auto-reset; set when the information is stored

 private:
  // The arguments of InitSession and InitSessionWithPid; null means "not
  // given" (ref and ref_desc for the one, pid for the other).
  struct SessionArgs {
    const wchar_t* pas;
    const wchar_t* uid;
    const wchar_t* rso;
    const wchar_t* rso_desc;
    const wchar_t* ref;
    const wchar_t* ref_desc;
    const wchar_t* pid;
    const wchar_t* gam;
    const wchar_t* gse;
    const wchar_t* mpassport;
    const wchar_t* trace_id;
    const wchar_t* extra_query;
  };
  bool ApplySession(const SessionArgs& args);
  void RequeueFront(const struct_post_data& data);
  bool StartMachineInfoThread();
  bool EndMachineInfoThread();
  bool EndStoppedPoster();

  // A poster told to finish by Stop(): kept until it has ended, so Start
  // and the destructor never run beside it.
  HANDLE stopped_post_thread_ = nullptr;
};

#endif  // DATAREPORT_KPG_DATA_REPORT_H_
