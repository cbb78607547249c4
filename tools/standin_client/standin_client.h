// The stand-in client: what the launcher relies on from kestro.exe, and no
// more. Started by a launcher, it reads its "-scmd" command line, holds the
// presence mutexes "Global\kestro-" + oemid and "Global\kestro-" + oemid +
// "-" + uid (uid "guest" when the command names no user), records how it was
// started (standin_record.h) and runs until its stop event is set
// (standin_signals.h) or ten minutes have passed, so a forgotten stand-in
// never outlives its test run by long.
//
// Started as `kestro.exe -hold <name>...` it only holds the named mutexes
// until stopped: tests use that to set up any combination of client, user
// and launcher mutexes.
//
// Everything runs on the main thread.
#ifndef KS_STANDIN_CLIENT_H_
#define KS_STANDIN_CLIENT_H_

#include <windows.h>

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
  StandinClient() = default;
  ~StandinClient();  // releases the mutexes
  StandinClient(const StandinClient&) = delete;
  StandinClient& operator=(const StandinClient&) = delete;

  // Takes the mutexes for this process's command line, writes the record
  // and tells a waiting test that the client runs.
  void Start();
  // Holds `names` (hold mode) and tells a waiting test.
  void Hold(const std::vector<std::wstring>& names);
  // Runs until stopped.
  void Serve();

 private:
  void HoldMutex(const std::wstring& name);

  std::vector<HANDLE> mutexes_;
  std::vector<std::wstring> held_names_;
};

}  // namespace ks_standin

#endif  // KS_STANDIN_CLIENT_H_
