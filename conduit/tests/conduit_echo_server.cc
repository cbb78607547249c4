// A framed echo server on conduit.dll for peers written elsewhere (the
// Python peer test). Listens on 127.0.0.1, port chosen by the system, and
// reports on standard output, one line each, flushed:
//
//   PORT <port>            once listening
//   ACCEPT                 a connection was accepted
//   CLOSED <error>         event 4 of a connection
//
// Each message is echoed with the server's own framing; a message whose
// CRC did not match comes back as "INVALID:" + payload. Options: --crc
// (frames carry the CRC), --limit <bytes> (frame length limit). Ends when
// its standard input closes.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <string>

#include "conduit/conduit.h"

namespace {

KtIocpSockStreamModel* g_model = nullptr;
std::mutex g_output;

void Report(const char* format, long value) {
  std::lock_guard<std::mutex> lock(g_output);
  printf(format, value);
  fflush(stdout);
}

void OnEvent(unsigned long id, long event, int error, const char* data, unsigned len, bool valid, void*) {
  switch (event) {
    case 0:
      if (valid) {
        g_model->Send(id, data, len, nullptr);
      } else {
        std::string reply = "INVALID:" + std::string(data, len);
        g_model->Send(id, reply.data(), static_cast<unsigned>(reply.size()), nullptr);
      }
      break;
    case 2: Report("ACCEPT\n", 0); break;
    case 4: Report("CLOSED %ld\n", error); break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<KtSockStreamParser> parser(KtSockStreamParser::DefaultParser().CreateParser());
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--crc") == 0) parser->SetFlags(1);
    if (strcmp(argv[i], "--limit") == 0 && i + 1 < argc) parser->SetMaxFrameLength(strtoul(argv[++i], nullptr, 10));
  }
  KtIocpSockStreamModel model;
  g_model = &model;
  const unsigned long listener = model.Listen("127.0.0.1", 0, &OnEvent, nullptr, 8, false, 1000, *parser);
  KtOnlyReadINetAddress address;
  if (listener == 0xFFFFFFFFul || !model.GetLocalAddress(listener, address)) {
    fprintf(stderr, "listen failed: %d\n", DARULastError());
    return 1;
  }
  Report("PORT %ld\n", address.Port());
  char buffer[256];
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
  }
  return 0;
}
