// KSLauncherApp: the launcher's one decision pass.
//
// Given the launch command line it decides whether a client (kestro.exe) of
// the same partner channel and user already runs; if so it hands the launch
// to that client (CommandForwarder), if not it picks the newest installed
// client (client_version.h), starts it with the "-scmd" command and starts
// the updater beside it. It never waits for what it starts to finish, only,
// for a few seconds at most, for a new client to show itself (see
// startClient); it reports nothing: every failure is silent.
//
// The object lives on the stack of the program entry for one pass and runs
// on the main thread only. It owns the launcher mutex, held from the moment
// it is taken until the object is destroyed, so that a second launcher of
// the same partner channel that starts meanwhile gives up; and the shell
// library handle that version selection may load. Both are released by the
// destructor.
#ifndef KS_LAUNCHER_KS_LAUNCHER_APP_H_
#define KS_LAUNCHER_KS_LAUNCHER_APP_H_

#include <windows.h>

#include <string>

#include "launcher/auto_login_source.h"
#include "launcher/client_version.h"
#include "launcher/command_forwarder.h"
#include "launcher/launch_params.h"

namespace ks {
namespace launcher {

// What the launcher's own machinery is; tests replace parts of it.
struct LauncherOptions {
  using DebugOutputFn = void(WINAPI*)(const wchar_t*);

  // The launcher's folder, ending in a backslash; empty: the folder of this
  // executable.
  std::wstring app_dir;
  // The kernel32 export tried first to create the client; when it is
  // missing the client is created with CreateProcessW.
  const char* create_process_export = "CreateProcessInternalW";
  // Where "kestro:\t\tstart1" / "start2" go.
  DebugOutputFn debug_output = OutputDebugStringW;
  // Empty: ReadLastOemId.
  LaunchParams::LastOemIdReader last_oem_id;
};

class KSLauncherApp {
 public:
  // How the pass ended.
  enum class Outcome {
    kNotRun,
    kLauncherBusy,       // another launcher of the partner channel is active
    kForwarded,          // handed to a running client
    kClientStarted,      // client started (and the updater tried)
    kClientStartFailed,  // no client could be created
    kStartSuppressed,    // "-create" "false": nothing to do
  };

  // `history` and `forwarder` must outlive the object.
  KSLauncherApp(AutoLoginSource* history, CommandForwarder* forwarder,
                LauncherOptions options = LauncherOptions());
  ~KSLauncherApp();
  KSLauncherApp(const KSLauncherApp&) = delete;
  KSLauncherApp& operator=(const KSLauncherApp&) = delete;

  // The whole pass for one command line (the program passes
  // GetCommandLineW()).
  void run(const wchar_t* command_line);

  // Takes "Global\kslaunchermutex-" + oemid, initially owned; true when
  // another launcher holds it (this one then holds nothing).
  bool acquireLauncherMutex();
  // Fills app_dir, client_dir and the versions.
  void selectClientVersion();
  // Creates kestro.exe from client_dir (else app_dir) with the "-scmd"
  // command, then the updater; true when the client was created. Holding
  // the launcher mutex, it then waits until the client holds the mutex of
  // the current uid (the partner mutex for an empty uid), ends, or five
  // seconds pass, so that launchers of the same channel and user never
  // start two clients one after the other.
  bool startClient();
  // Creates kestroupdate.exe from client_dir (else app_dir); true when
  // created.
  bool startUpdater();
  // Hands the launch to the client of the current uid.
  void forwardCommand();

  const LaunchParams& params() const { return params_; }
  const std::wstring& uid() const { return uid_; }
  bool uid_from_history() const { return uid_from_history_; }
  const ClientVersions& versions() const { return versions_; }
  Outcome outcome() const { return outcome_; }

 private:
  // Starts the client and records how that went.
  void selectAndStartClient();

  AutoLoginSource* const history_;
  CommandForwarder* const forwarder_;
  const LauncherOptions options_;

  LaunchParams params_;
  std::wstring uid_;
  bool uid_from_history_ = false;
  ClientVersions versions_;  // app_dir and client_dir among them
  HMODULE shell_library_ = nullptr;
  HANDLE launcher_mutex_ = nullptr;
  Outcome outcome_ = Outcome::kNotRun;
};

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_KS_LAUNCHER_APP_H_
