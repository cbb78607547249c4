// ks_ipc_test_peer: the other process of the channel tests.
//
//   echo-client <channel id>
//       Connects as a client and sends every message back; a kQuitType
//       message (or a channel error) makes it close and exit 0.
//   sync-server <channel id> <ready event>
//       Serves synchronous requests from a filter on its IO thread (see
//       ResponderFilter), signalling the named event once the pipe exists;
//       exits 0 when the client goes.
//   raw-client <channel id> <step>...
//       Opens the pipe without the channel code and writes what the steps
//       say, byte for byte (a hostile or unusual peer):
//         hello:<secret>       a hello (secret 0: none)
//         msgs:<n>             n kEchoedType messages in a single write
//         bytewise             one kBytewiseType message, one byte per write
//         random:<seed>:<n>    n random bytes
//         garbage:<seed>:<n>   n well-framed messages with random headers
//         announce:<hex size>  a header announcing that payload size, then
//                              4096 filler bytes
//         half                 the first half of a 1000-byte message
//         exit                 end the process at once
//         drain                read until the server closes the pipe
//
// Exit codes: 0 done, 2 bad arguments, 3 the pipe could not be opened,
// 4 a write failed.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/message_loop.h"
#include "base/thread.h"
#include "ipc/channel_id.h"
#include "ipc/channel_proxy.h"
#include "ipc/framework_messages.h"
#include "ipc/hello_message.h"
#include "ipc/sync_message.h"
#include "test_messages.h"

namespace ks {
namespace ipc {
namespace test {
namespace {

std::string Narrow(const wchar_t* wide) {
  std::string s;
  for (; *wide; ++wide) s.push_back(static_cast<char>(*wide));
  return s;
}

// --- echo-client ----------------------------------------------------------

class EchoListener : public Channel::Listener {
 public:
  explicit EchoListener(base::MessageLoop* loop) : loop_(loop) {}
  void set_proxy(ChannelProxy* proxy) { proxy_ = proxy; }

  bool OnMessageReceived(const Message& message) override {
    if (message.type() == kQuitType) {
      loop_->Quit();
    } else {
      proxy_->Send(std::make_unique<Message>(message));
    }
    return true;
  }
  void OnChannelError() override { loop_->Quit(); }

 private:
  base::MessageLoop* loop_;
  ChannelProxy* proxy_ = nullptr;
};

int RunEchoClient(const std::string& channel_id) {
  base::MessageLoop loop;
  base::Thread io("io");
  if (!io.StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_IO, 0))) return 2;
  EchoListener listener(&loop);
  ChannelProxy proxy(&listener, io.task_runner());
  listener.set_proxy(&proxy);
  if (!proxy.Init(channel_id, Channel::MODE_CLIENT)) return 3;
  loop.Run();
  proxy.Close();
  return 0;
}

// --- sync-server ----------------------------------------------------------

// Answers synchronous requests on the IO thread, as the framework's
// filters do.
class ResponderFilter : public MessageFilter {
 public:
  void OnFilterAdded(Channel* channel) override { channel_ = channel; }
  void OnChannelError() override { channel_ = nullptr; }
  void OnChannelClosing() override { channel_ = nullptr; }

  bool OnMessageReceived(const Message& message) override {
    if (!message.is_sync() || !channel_) return false;
    switch (message.type()) {
      case ChannelMsg_ClientQueryId::kType:
        channel_->Send(ChannelMsg_ClientQueryId::NewReply(message, kServerQueryIdAnswer));
        return true;
      case kErrorReplyType:
        channel_->Send(SyncMessage::GenerateErrorReply(message));
        return true;
      case kNoReplyType:
        return true;
      case kIncrementType: {
        PickleIterator iter = SyncMessage::GetDataIterator(message);
        int value;
        if (!iter.ReadInt(&value)) {
          channel_->Send(SyncMessage::GenerateErrorReply(message));
          return true;
        }
        std::unique_ptr<Message> reply = SyncMessage::GenerateReply(message);
        reply->WriteInt(value + 1);
        channel_->Send(std::move(reply));
        return true;
      }
      case kVanishType:
        ExitProcess(0);
      default:
        return false;
    }
  }

 private:
  Channel* channel_ = nullptr;
};

class QuitOnErrorListener : public Channel::Listener {
 public:
  explicit QuitOnErrorListener(base::MessageLoop* loop) : loop_(loop) {}
  bool OnMessageReceived(const Message& message) override {
    if (message.type() == kQuitType) loop_->Quit();
    return true;
  }
  void OnChannelError() override { loop_->Quit(); }

 private:
  base::MessageLoop* loop_;
};

int RunSyncServer(const std::string& channel_id, const std::wstring& ready_event) {
  base::MessageLoop loop;
  base::Thread io("io");
  if (!io.StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_IO, 0))) return 2;
  QuitOnErrorListener listener(&loop);
  ChannelProxy proxy(&listener, io.task_runner());
  proxy.AddFilter(new ResponderFilter);
  if (!proxy.Init(channel_id, Channel::MODE_SERVER)) return 3;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_event.c_str());
  if (!ready) return 2;
  SetEvent(ready);
  CloseHandle(ready);
  loop.Run();
  proxy.Close();
  return 0;
}

// --- raw-client -----------------------------------------------------------

bool WriteAll(HANDLE pipe, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::string Wire(const Message& m) { return std::string(m.data(), m.size()); }

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Runs one step; returns an exit code, or -1 to go on.
int RunStep(HANDLE pipe, const std::string& step) {
  const std::vector<std::string> part = Split(step, ':');
  const std::string& verb = part[0];
  auto arg = [&](size_t i) { return i < part.size() ? std::strtoul(part[i].c_str(), nullptr, 0) : 0ul; };
  std::string bytes;
  if (verb == "hello") {
    bytes = Wire(*NewHelloMessage(static_cast<int32_t>(GetCurrentProcessId()), static_cast<int32_t>(arg(1))));
  } else if (verb == "msgs") {
    for (unsigned long i = 0; i < arg(1); ++i) bytes += Wire(*NewTestMessage(static_cast<int>(i), i % 8));
  } else if (verb == "bytewise") {
    const std::string message = Wire([] {
      Message m(kRoutingIdControl, kBytewiseType, Message::PRIORITY_NORMAL);
      m.WriteString(std::string(300, 'b'));
      return m;
    }());
    for (char c : message) {
      if (!WriteAll(pipe, std::string(1, c))) return 4;
    }
    return -1;
  } else if (verb == "random") {
    std::mt19937 rng(static_cast<unsigned>(arg(1)));
    bytes.resize(arg(2));
    for (char& c : bytes) c = static_cast<char>(rng());
  } else if (verb == "garbage") {
    std::mt19937 rng(static_cast<unsigned>(arg(1)));
    for (unsigned long i = 0; i < arg(2); ++i) {
      const uint32_t payload = rng() % 200;
      const uint32_t header[4] = {payload, rng(), rng(), rng()};
      bytes.append(reinterpret_cast<const char*>(header), sizeof(header));
      for (uint32_t b = 0; b < payload; ++b) bytes.push_back(static_cast<char>(rng()));
    }
  } else if (verb == "announce") {
    const uint32_t header[4] = {static_cast<uint32_t>(arg(1)), static_cast<uint32_t>(kRoutingIdControl), 1, 2};
    bytes.assign(reinterpret_cast<const char*>(header), sizeof(header));
    bytes.append(4096, 'f');
  } else if (verb == "half") {
    Message m(kRoutingIdControl, kEchoedType, Message::PRIORITY_NORMAL);
    m.WriteString(std::string(1000 - Message::kHeaderSize - 4, 'h'));
    bytes = Wire(m).substr(0, m.size() / 2);
  } else if (verb == "exit") {
    ExitProcess(0);
  } else if (verb == "drain") {
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(pipe, buffer, sizeof(buffer), &read, nullptr)) {
    }
    return -1;
  } else {
    return 2;
  }
  return WriteAll(pipe, bytes) ? -1 : 4;
}

int RunRawClient(const std::string& channel_id, int step_count, wchar_t** steps) {
  const PipeName name = PipeNameForChannelId(channel_id);
  HANDLE pipe = CreateFileW(name.name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  for (int i = 0; i < step_count; ++i) {
    const int code = RunStep(pipe, Narrow(steps[i]));
    if (code >= 0) {
      CloseHandle(pipe);
      return code;
    }
  }
  CloseHandle(pipe);
  return 0;
}

}  // namespace
}  // namespace test
}  // namespace ipc
}  // namespace ks

int wmain(int argc, wchar_t** argv) {
  using namespace ks::ipc::test;
  if (argc < 3) return 2;
  const std::wstring mode = argv[1];
  const std::string channel_id = Narrow(argv[2]);
  if (mode == L"echo-client") return RunEchoClient(channel_id);
  if (mode == L"sync-server" && argc >= 4) return RunSyncServer(channel_id, argv[3]);
  if (mode == L"raw-client") return RunRawClient(channel_id, argc - 3, argv + 3);
  return 2;
}
