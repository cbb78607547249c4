// kestro.exe, the stand-in client. See standin_client.h.
#include <windows.h>

#include "standin_client.h"
#include "standin_record.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  const std::vector<std::wstring> argv = ks_standin::SplitCommandLine(GetCommandLineW());
  ks_standin::StandinClient client;
  // With "-hold" as the first argument, the remaining arguments are names to hold; otherwise the
  // process starts as a client from its own command line.
  if (argv.size() >= 2 && argv[1] == L"-hold") {
    client.Hold(std::vector<std::wstring>(argv.begin() + 2, argv.end()));
  } else {
    client.Start();
  }
  client.Serve();
  return 0;
}
