// The stand-in client: what the launcher relies on from kestro.exe, and no
// more. Started by a launcher, it reads its "-scmd" command line, hosts the
// messaging services "kestro-" + oemid and "kestro-" + oemid + "-" + uid
// in server mode (uid "guest" when the command names no user) and records
// every message they receive (standin_record.h), then holds the presence
// mutexes "Global\kestro-" + oemid and "Global\kestro-" + oemid + "-" + uid,
// records how it was started and runs until its stop event is set
// (standin_signals.h) or ten minutes have passed, so a forgotten stand-in
// never outlives its test run by long.
//
// The services come up before the mutexes: a launcher that sees the
// mutexes finds the services serving. A service whose name another running
// client serves already is left out.
//
// Started as `kestro.exe -hold <name>...` it only holds the named mutexes
// until stopped: tests use that to set up any combination of client, user
// and launcher mutexes. A name "serve:<service>" is hosted as a service
// (and its messages recorded) instead.
//
// Threads: the main thread starts and stops everything; messages are
// recorded on the messaging framework's EVENT thread.
#ifndef KS_STANDIN_CLIENT_H_
#define KS_STANDIN_CLIENT_H_

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace ks_standin {

// The partner channel and user a "-scmd" command line names: the values of
// "-oemid" ("0" when absent) and "-uid" ("guest" when absent or empty), read
// the way the launcher writes them.
struct ClientIdentity {
  std::wstring oemid;
  std::wstring uid;
};
ClientIdentity IdentityFromArgs(const std::vector<std::wstring>& argv);

class StandinClient {
 public:
  StandinClient();
  ~StandinClient();  // closes the services, releases the mutexes
  StandinClient(const StandinClient&) = delete;
  StandinClient& operator=(const StandinClient&) = delete;

  // Hosts the services and takes the mutexes for this process's command
  // line, writes the record and tells a waiting test that the client runs.
  void Start();
  // Holds `names`, hosting the "serve:" ones (hold mode), and tells a
  // waiting test.
  void Hold(const std::vector<std::wstring>& names);
  // Runs until stopped.
  void Serve();

 private:
  struct Service;

  void HoldMutex(const std::wstring& name);
  void HostService(const std::wstring& name);

  std::vector<HANDLE> mutexes_;
  std::vector<std::wstring> held_names_;
  std::vector<std::unique_ptr<Service>> services_;  // each outlives its listener
};

}  // namespace ks_standin

#endif  // KS_STANDIN_CLIENT_H_
