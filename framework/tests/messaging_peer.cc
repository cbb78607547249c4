// ks_messaging_test_peer.exe: the other processes of the messaging tests.
//
//   ks_messaging_test_peer <mode> <service> [options]
//
// Modes that use the exported functions:
//   server    opens the service as its server (ZAVAZ_Connect mode 1)
//   client    connects as a client (mode 2)
//   send-and-exit  connects as a client, sends every --send, shuts down
//             and ends at once
// Raw modes that misbehave on the wire (they speak the protocol by hand):
//   garbage-service  writes random bytes to the service pipe
//   garbage-client   asks for a per-client pipe, proves itself on it, then
//                    writes an empty and two unreadable routing messages, a
//                    good one ("readable" to the server), and random bytes
//   half-message     asks for a per-client pipe, proves itself, writes half
//                    of a message and dies
//
// Options:
//   --ready <event>      set the named event once connected (after writing
//                        the id file)
//   --id-file <path>     write the communication id there
//   --report <target>    report every message received, as
//                        "got <source> <text>", to that target
//   --send <target> <text>  (send-and-exit) a message to send
//   --size <n>           (send-and-exit) pad each --send text to n bytes
//
// A connected peer obeys messages that start with "!":
//   "!send <target> <text>"  sends <text> (with its zero byte) to target
//   "!report <target>"       reports from now on to target
//   "!exit"                  shuts down and ends (exit code 0)
// Commands are carried out on the main thread: the listener, on the
// framework's EVENT thread, only queues them.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/ks_coder.h"
#include "framework/zavaz_api.h"
#include "ipc/channel_id.h"
#include "ipc/framework_messages.h"
#include "ipc/hello_message.h"
#include "ipc/message.h"
#include "ipc/sync_message.h"

namespace {

using ks::base::KSCoder::WStringToUtf8;

struct Options {
  std::string mode;
  std::string service;
  std::wstring ready_event;
  std::wstring id_file;
  int report_target = 0;
  bool report = false;
  std::vector<std::pair<int, std::string>> sends;
  size_t size = 0;
};

// --- the well-behaved peer ----------------------------------------------------

class Peer {
 public:
  explicit Peer(const Options& options) : options_(options), report_(options.report), report_target_(options.report_target) {
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }

  int Run() {
    const int mode = options_.mode == "server" ? 1 : 2;
    handle_ = ZAVAZ_Connect(mode, options_.service.c_str());
    if (!handle_) return 3;
    ZAVAZ_AddListener(handle_, &Peer::OnMessage, this);
    if (options_.mode == "send-and-exit") {
      for (const auto& send : options_.sends) {
        std::string text = send.second;
        if (text.size() < options_.size) text.resize(options_.size, '.');
        ZAVAZ_Send(send.first, text.c_str(), static_cast<int>(text.size() + 1));
      }
      ZAVAZ_ShutDown(handle_);
      return 0;
    }
    Announce();
    for (;;) {
      WaitForSingleObject(wake_, INFINITE);
      std::deque<std::string> commands;
      {
        std::lock_guard<std::mutex> hold(lock_);
        commands.swap(commands_);
      }
      for (const std::string& command : commands) {
        if (!Obey(command)) {
          ZAVAZ_ShutDown(handle_);
          return 0;
        }
      }
    }
  }

 private:
  void Announce() {
    if (!options_.id_file.empty()) {
      const std::string id = std::to_string(ZAVAZ_GetCommunicationID(handle_));
      HANDLE file = CreateFileW(options_.id_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      DWORD written = 0;
      if (file != INVALID_HANDLE_VALUE) {
        WriteFile(file, id.data(), static_cast<DWORD>(id.size()), &written, nullptr);
        CloseHandle(file);
      }
    }
    if (!options_.ready_event.empty()) {
      if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, options_.ready_event.c_str())) {
        SetEvent(ready);
        CloseHandle(ready);
      }
    }
  }

  // Main thread. False for "!exit".
  bool Obey(const std::string& command) {
    if (command == "!exit") return false;
    if (command.compare(0, 8, "!report ") == 0) {
      std::lock_guard<std::mutex> hold(lock_);
      report_ = true;
      report_target_ = std::atoi(command.c_str() + 8);
      return true;
    }
    if (command.compare(0, 6, "!send ") == 0) {
      const size_t space = command.find(' ', 6);
      if (space == std::string::npos) return true;
      const int target = std::atoi(command.c_str() + 6);
      const std::string text = command.substr(space + 1);
      ZAVAZ_Send(target, text.c_str(), static_cast<int>(text.size() + 1));
      return true;
    }
    // A plain message to report.
    int target;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!report_) return true;
      target = report_target_;
    }
    ZAVAZ_Send(target, command.c_str(), static_cast<int>(command.size() + 1));
    return true;
  }

  // EVENT thread.
  static bool __cdecl OnMessage(void* user_data, int32_t source, const void* data, uint32_t size, void**,
                                uint32_t*) {
    Peer* peer = static_cast<Peer*>(user_data);
    std::string text(static_cast<const char*>(data), size);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    {
      std::lock_guard<std::mutex> hold(peer->lock_);
      peer->commands_.push_back(text[0] == '!' ? text : "got " + std::to_string(source) + " " + text);
    }
    SetEvent(peer->wake_);
    return true;
  }

  const Options options_;
  void* handle_ = nullptr;
  HANDLE wake_;
  std::mutex lock_;
  std::deque<std::string> commands_;  // guarded by lock_
  bool report_;                       // guarded by lock_
  int report_target_;                 // guarded by lock_
};

// --- raw peers ------------------------------------------------------------------

HANDLE OpenPipe(const std::string& channel_id) {
  const std::wstring name = ks::ipc::PipeNameForChannelId(channel_id).name;
  // The service pipe is made again after each client: keep trying a while.
  for (int attempt = 0; attempt < 600; ++attempt) {
    HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) return pipe;
    Sleep(50);
  }
  return INVALID_HANDLE_VALUE;
}

bool WriteBytes(HANDLE pipe, const void* data, size_t size) {
  DWORD written = 0;
  return WriteFile(pipe, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

bool WriteMessage(HANDLE pipe, const ks::ipc::Message& message) {
  return WriteBytes(pipe, message.data(), message.size());
}

// Reads messages until the reply to a request arrives; its channel id.
bool ReadServiceReply(HANDLE pipe, std::string* channel_id) {
  std::string received;
  char buffer[4096];
  for (;;) {
    const char* at = received.data();
    const char* end = received.data() + received.size();
    while (const char* next = ks::ipc::Message::FindNext(at, end)) {
      ks::ipc::Message message(at, static_cast<size_t>(next - at));
      if (message.is_reply()) {
        ks::base::PickleIterator iter = ks::ipc::SyncMessage::GetDataIterator(message);
        return iter.ReadString(channel_id);
      }
      at = next;
    }
    received.erase(0, static_cast<size_t>(at - received.data()));
    DWORD read = 0;
    if (!ReadFile(pipe, buffer, sizeof(buffer), &read, nullptr) || read == 0) return false;
    received.append(buffer, read);
  }
}

std::string RandomBytes(std::mt19937* rng, size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>((*rng)() & 0xFF);
  return bytes;
}

// Asks the service for a per-client pipe the way a client does and opens
// it, proving itself with the pipe's secret; the pipe, or invalid.
HANDLE OpenPerClientPipe(const std::string& service) {
  HANDLE service_pipe = OpenPipe(service);
  if (service_pipe == INVALID_HANDLE_VALUE) return service_pipe;
  const int32_t pid = static_cast<int32_t>(GetCurrentProcessId());
  std::string channel_id;
  const bool asked = WriteMessage(service_pipe, *ks::ipc::NewHelloMessage(pid, 0)) &&
                     WriteMessage(service_pipe, *ks::ipc::ChannelMsg_ClientHostRequestService::NewRequest(&channel_id)) &&
                     ReadServiceReply(service_pipe, &channel_id);
  CloseHandle(service_pipe);
  if (!asked || channel_id.empty()) return INVALID_HANDLE_VALUE;
  HANDLE pipe = OpenPipe(channel_id);
  const int32_t secret = ks::ipc::PipeNameForChannelId(channel_id).secret;
  if (pipe != INVALID_HANDLE_VALUE && !WriteMessage(pipe, *ks::ipc::NewHelloMessage(pid, secret))) {
    CloseHandle(pipe);
    return INVALID_HANDLE_VALUE;
  }
  return pipe;
}

int GarbageService(const std::string& service) {
  std::mt19937 rng(GetCurrentProcessId());
  HANDLE pipe = OpenPipe(service);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  for (int i = 0; i < 16; ++i) WriteBytes(pipe, RandomBytes(&rng, 4096).data(), 4096);
  CloseHandle(pipe);
  return 0;
}

int GarbageClient(const std::string& service) {
  std::mt19937 rng(GetCurrentProcessId());
  HANDLE pipe = OpenPerClientPipe(service);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  // An empty buffer, a buffer that announces more bytes than it carries,
  // one with a negative length, one good message, then noise.
  const ks::base::scoped_refptr<ks::ipc::MessageBuffer> empty(new ks::ipc::MessageBuffer);
  const std::string readable("readable", sizeof("readable"));
  const ks::base::scoped_refptr<ks::ipc::MessageBuffer> good(
      new ks::ipc::MessageBuffer(readable.data(), readable.size()));
  ks::ipc::Message short_buffer(ks::ipc::kRoutingIdControl, ks::ipc::ChannelMsg_RoutingMessage::kType,
                                ks::ipc::Message::PRIORITY_NORMAL);
  short_buffer.WriteInt(10000);
  short_buffer.WriteInt(1000);
  ks::ipc::Message negative(ks::ipc::kRoutingIdControl, ks::ipc::ChannelMsg_RoutingMessage::kType,
                            ks::ipc::Message::PRIORITY_NORMAL);
  negative.WriteInt(-1);
  negative.WriteInt(-5);
  WriteMessage(pipe, *ks::ipc::ChannelMsg_RoutingMessage::New(10000, *empty));
  WriteMessage(pipe, short_buffer);
  WriteMessage(pipe, negative);
  WriteMessage(pipe, *ks::ipc::ChannelMsg_RoutingMessage::New(10000, *good));
  for (int i = 0; i < 16; ++i) WriteBytes(pipe, RandomBytes(&rng, 4096).data(), 4096);
  CloseHandle(pipe);
  return 0;
}

int HalfMessage(const std::string& service) {
  HANDLE pipe = OpenPerClientPipe(service);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  ks::ipc::Message message(ks::ipc::kRoutingIdControl, ks::ipc::ChannelMsg_RoutingMessage::kType,
                           ks::ipc::Message::PRIORITY_NORMAL);
  message.WriteInt(10000);
  const std::string payload(10000, 'h');
  message.WriteData(payload.data(), static_cast<int>(payload.size()));
  WriteBytes(pipe, message.data(), message.size() / 2);
  // Dies with the message half written, without closing anything itself.
  TerminateProcess(GetCurrentProcess(), 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  Options options;
  options.mode = WStringToUtf8(argv[1]);
  options.service = WStringToUtf8(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const std::wstring key = argv[i];
    if (key == L"--ready" && i + 1 < argc) {
      options.ready_event = argv[++i];
    } else if (key == L"--id-file" && i + 1 < argc) {
      options.id_file = argv[++i];
    } else if (key == L"--report" && i + 1 < argc) {
      options.report = true;
      options.report_target = _wtoi(argv[++i]);
    } else if (key == L"--send" && i + 2 < argc) {
      const int target = _wtoi(argv[++i]);
      options.sends.emplace_back(target, WStringToUtf8(argv[++i]));
    } else if (key == L"--size" && i + 1 < argc) {
      options.size = static_cast<size_t>(_wtoi(argv[++i]));
    } else {
      return 2;
    }
  }
  if (options.mode == "garbage-service") return GarbageService(options.service);
  if (options.mode == "garbage-client") return GarbageClient(options.service);
  if (options.mode == "half-message") return HalfMessage(options.service);
  if (options.mode != "server" && options.mode != "client" && options.mode != "send-and-exit") return 2;
  return Peer(options).Run();
}
