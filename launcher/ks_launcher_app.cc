#include "launcher/ks_launcher_app.h"

#include <vector>

#include "launcher/client_presence.h"
#include "base/module_export.h"
#include "launcher/process_start.h"
#include "launcher/updater_command.h"
#include "launcher/user_registry.h"

namespace ks {
namespace launcher {

namespace {

// How long the launcher keeps its mutex after starting a client, waiting
// for the client to take the mutex later launchers probe for it.
constexpr DWORD kClientHandOverMs = 5000;

// Milliseconds since the machine started, handed to the client as
// "-launcherstart". GetTickCount64 is looked up by name so the launcher
// still runs where only the 32-bit count exists.
std::wstring StartStamp() {
  ULONGLONG ticks = 0;
  if (HMODULE kernel32 = GetModuleHandleW(L"KERNEL32.dll")) {
    using TickCount64Fn = ULONGLONG(WINAPI*)();
    if (const auto tick_count64 = base::GetExport<TickCount64Fn>(kernel32, "GetTickCount64"))
      ticks = tick_count64();
  }
  if (ticks == 0) ticks = GetTickCount();
  return std::to_wstring(ticks);
}

// dir + file, or fallback_dir + file when the first does not exist (the
// fallback itself is not checked: a missing file fails the creation).
std::wstring ExecutableIn(const std::wstring& dir, const std::wstring& fallback_dir,
                          const wchar_t* file) {
  const std::wstring path = dir + file;
  return PathExists(path) ? path : fallback_dir + file;
}

}  // namespace

KSLauncherApp::KSLauncherApp(AutoLoginSource* history, CommandForwarder* forwarder,
                             LauncherOptions options)
    : history_(history), forwarder_(forwarder), options_(std::move(options)) {}

KSLauncherApp::~KSLauncherApp() {
  if (shell_library_) FreeLibrary(shell_library_);
  if (launcher_mutex_) CloseHandle(launcher_mutex_);
}

void KSLauncherApp::run(const wchar_t* command_line) {
  params_.parseCommandLine(command_line, options_.last_oem_id
                                             ? options_.last_oem_id
                                             : LaunchParams::LastOemIdReader(ReadLastOemId));
  params_.set(L"-launcherstart", StartStamp());
  uid_ = params_.get(L"-uid");

  // Without a user on the command line the launch continues as the user
  // who chose automatic sign-in, if any.
  if (uid_.empty()) {
    const std::wstring auto_uid = history_->autoLoginUid();
    if (!auto_uid.empty()) {
      uid_from_history_ = true;
      uid_ = auto_uid;
      params_.set(L"-uid", uid_);
    }
  }

  if (acquireLauncherMutex()) {
    outcome_ = Outcome::kLauncherBusy;
    return;
  }
  const std::wstring oemid = params_.get(L"-oemid");

  // "0" asks for the user of whatever client of the channel runs.
  if (uid_ == L"0") {
    uid_ = findRunningClientUid(oemid);
    if (uid_.empty()) uid_ = L"guest";
    params_.set(L"-uid", uid_);
  }

  // A guest launch goes to the channel's client whichever user it serves.
  if (uid_ == L"guest" && isClientRunning(ClientMutexName(oemid, L""))) {
    uid_.clear();
    forwardCommand();
    return;
  }

  if (isClientRunning(ClientMutexName(oemid, uid_))) {
    if (!uid_from_history_) {
      forwardCommand();
      return;
    }
    // The auto-login user's own client runs: the launch goes to a guest or
    // channel client if there is one, else a fresh client starts without a
    // user, whatever "-create" says.
    for (const wchar_t* other : {L"guest", L""}) {
      uid_ = other;
      if (isClientRunning(ClientMutexName(oemid, uid_))) {
        forwardCommand();
        return;
      }
    }
    params_.set(L"-uid", uid_);
    selectAndStartClient();
    return;
  }

  // No client of this user runs. Without a user the launch goes to a guest
  // client if one runs, and the user stays empty either way.
  if (uid_.empty()) {
    uid_ = L"guest";
    const bool guest_runs = isClientRunning(ClientMutexName(oemid, uid_));
    if (guest_runs) forwardCommand();
    uid_.clear();
    if (guest_runs) return;
  }
  // Only the exact value "false" keeps the client from starting.
  if (params_.get(L"-create") == L"false") {
    outcome_ = Outcome::kStartSuppressed;
    return;
  }
  selectAndStartClient();
}

bool KSLauncherApp::acquireLauncherMutex() {
  launcher_mutex_ = CreateMutexW(nullptr, TRUE, LauncherMutexName(params_.get(L"-oemid")).c_str());
  if (launcher_mutex_ && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(launcher_mutex_);
    launcher_mutex_ = nullptr;
    return true;
  }
  // Without a handle at all the pass goes on unguarded.
  return false;
}

void KSLauncherApp::selectClientVersion() {
  const std::wstring app_dir = options_.app_dir.empty() ? ExecutableDir() : options_.app_dir;
  versions_ = SelectClientVersion(params_.get(L"-cid"), app_dir, &shell_library_);
}

bool KSLauncherApp::startClient() {
  const std::wstring exe = ExecutableIn(versions_.client_dir, versions_.app_dir, L"kestro.exe");
  std::vector<wchar_t> command;
  if (!MakeCommandBuffer(params_.buildClientCommand(), &command)) return false;

  const wchar_t* started = nullptr;
  HANDLE client = nullptr;
  if (CreateProcessThroughExport(options_.create_process_export, exe, command.data(), &client))
    started = L"kestro:\t\tstart1";
  else if (CreateProcessPlain(exe, command.data(), &client))
    started = L"kestro:\t\tstart2";
  if (!started) return false;
  options_.debug_output(started);
  startUpdater();

  // The launcher mutex stays held until the new client holds the name this
  // pass probed for: the next launcher of this channel and user then finds
  // the client and forwards to it instead of starting a second one.
  if (launcher_mutex_ && client) {
    WaitForClientPresence(client, ClientMutexName(params_.get(L"-oemid"), uid_), kClientHandOverMs);
  }
  if (client) CloseHandle(client);
  return true;
}

bool KSLauncherApp::startUpdater() {
  const std::wstring exe =
      ExecutableIn(versions_.client_dir, versions_.app_dir, L"kestroupdate.exe");
  std::vector<wchar_t> command;
  return MakeCommandBuffer(BuildUpdaterCommand(uid_, params_), &command) &&
         CreateProcessPlain(exe, command.data());
}

void KSLauncherApp::forwardCommand() {
  forwarder_->forwardCommand(ClientEndpointName(params_.get(L"-oemid"), uid_), params_);
  outcome_ = Outcome::kForwarded;
}

void KSLauncherApp::selectAndStartClient() {
  selectClientVersion();
  outcome_ = startClient() ? Outcome::kClientStarted : Outcome::kClientStartFailed;
}

}  // namespace launcher
}  // namespace ks
