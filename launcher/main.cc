// KSLauncher.exe: the windowless launcher a player's click starts. It runs
// one decision pass (KSLauncherApp) over its command line and exits with
// code 0, whatever happened.
#include <windows.h>

#include "launcher/auto_login_source.h"
#include "launcher/ks_launcher_app.h"
#include "launcher/zavaz_command_forwarder.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  try {
    ks::launcher::NoAutoLoginUser history;
    ks::launcher::ZavazCommandForwarder forwarder;
    ks::launcher::KSLauncherApp app(&history, &forwarder);
    app.run(GetCommandLineW());
  } catch (...) {
    // Nothing is reported, not even running out of memory.
  }
  return 0;
}
