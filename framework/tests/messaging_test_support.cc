/*
 * Support for the messaging tests. Inbox gathers listener messages and status reports under one
 * mutex and wakes waiters through a condition variable, so a test thread can block for up to
 * kWaitMs until a predicate over what has arrived holds. Peer launches the peer executable with a
 * named ready event and a temp id file. It waits until that event is signaled or the child exits,
 * then reads back the communication id written to the file. One atomic counter feeds service
 * names, markers and peer tags, so each value differs within this process.
 */
#include "messaging_test_support.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>

#include "framework/zavaz_api.h"
#include "ks_test/bin_dir.h"

namespace ks_messaging_test {

namespace {

// Each char becomes one wchar_t unchanged, so the result is only right for ASCII input.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Post-increment on an atomic gives every caller its own number (0, 1, 2, …), even across threads.
std::atomic<int> g_counter{0};

// The peer program's command line for `mode` on `service`, then `options`.
std::wstring PeerCommand(const std::string& mode, const std::string& service,
                         const std::vector<std::wstring>& options) {
  // The executable path, the service and every option go through QuoteArg; the mode is appended as
  // given.
  std::wstring command = ks_test::QuoteArg(ks_test::BinPath(L"ks_messaging_test_peer.exe")) + L" " + Wide(mode) +
                         L" " + ks_test::QuoteArg(Wide(service));
  for (const std::wstring& option : options) command += L" " + ks_test::QuoteArg(option);
  return command;
}

}  // namespace

std::string UniqueServiceName(const std::string& tag) {
  return "ks_msg_test." + std::to_string(GetCurrentProcessId()) + "." + tag + "." + std::to_string(g_counter++);
}

std::string Marker(const std::string& tag) { return "marker-" + tag + "-" + std::to_string(g_counter++); }

bool __cdecl Inbox::Listener(void* user_data, int32_t source, const void* data, uint32_t size, void** reply,
                             uint32_t* reply_size) {
  Inbox* inbox = static_cast<Inbox*>(user_data);
  std::string text(static_cast<const char*>(data), size);
  // Senders such as SendText include the terminating zero; one trailing zero is dropped, so "ab"
  // sent with size 3 is stored as text "ab" with size 3.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  std::lock_guard<std::mutex> hold(inbox->lock_);
  // The flag starts true and is cleared for good by any call whose reply outputs were not preset
  // to null and 0.
  if (*reply != nullptr || *reply_size != 0) inbox->replies_preset_ = false;
  inbox->messages_.push_back(Received{source, text, size});
  // Pushing and notifying under the lock lets every WaitFor recheck its predicate with the new
  // entry.
  inbox->changed_.notify_all();
  return true;
}

void __cdecl Inbox::Status(void* user_data, void*, int32_t status) {
  Inbox* inbox = static_cast<Inbox*>(user_data);
  std::lock_guard<std::mutex> hold(inbox->lock_);
  inbox->statuses_.push_back(status);
  inbox->changed_.notify_all();
}

bool Inbox::WaitFor(const std::function<bool(const std::vector<Received>&)>& done) {
  std::unique_lock<std::mutex> hold(lock_);
  // The predicate is tested before the first wait, so messages that arrived earlier count; the
  // result is its last value, which is false after kWaitMs.
  return changed_.wait_for(hold, std::chrono::milliseconds(kWaitMs), [&] { return done(messages_); });
}

bool Inbox::WaitForText(const std::string& text) {
  return WaitFor([&](const std::vector<Received>& messages) {
    for (const Received& m : messages) {
      if (m.text == text) return true;
    }
    return false;
  });
}

bool Inbox::WaitForStatus(size_t count) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::milliseconds(kWaitMs), [&] { return statuses_.size() >= count; });
}

std::vector<Received> Inbox::messages() {
  std::lock_guard<std::mutex> hold(lock_);
  return messages_;
}

std::vector<int32_t> Inbox::statuses() {
  std::lock_guard<std::mutex> hold(lock_);
  return statuses_;
}

int SendText(int target, const std::string& text) {
  // The size adds one for the c_str terminator, which Listener strips again.
  return ZAVAZ_Send(target, text.c_str(), static_cast<int>(text.size() + 1));
}

Peer::~Peer() {
  // The body runs before child_ is destroyed; the event and id file exist only if Start got that
  // far.
  if (ready_) CloseHandle(ready_);
  if (!id_file_.empty()) DeleteFileW(id_file_.c_str());
}

bool Peer::Start(const std::string& mode, const std::string& service, const std::vector<std::wstring>& extra) {
  // The process id plus the shared counter keeps the event and file names distinct across test
  // processes and across peers within one.
  const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(g_counter++);
  const std::wstring event_name = L"Local\\ks-msg-peer-" + tag;
  // Manual-reset and initially unsignaled; the peer receives its name through --ready.
  ready_ = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  id_file_ = std::wstring(temp) + L"ks-msg-peer-" + tag + L".id";

  std::vector<std::wstring> options = {L"--ready", event_name, L"--id-file", id_file_};
  options.insert(options.end(), extra.begin(), extra.end());
  if (!child_.Start(PeerCommand(mode, service, options))) return false;
  HANDLE waits[] = {ready_, child_.handle()};
  // Only the ready event (index 0) counts as success; a signaled child handle means the peer
  // exited first, and a time-out also returns false.
  if (WaitForMultipleObjects(2, waits, FALSE, kWaitMs) != WAIT_OBJECT_0) return false;
  // The file named by --id-file is expected to hold the peer's id as a number.
  std::ifstream in(id_file_.c_str());
  in >> id_;
  return id_ != -1;
}

int Peer::Run(const std::string& mode, const std::string& service, const std::vector<std::wstring>& extra) {
  // No ready event or id file is involved: the child runs to its end within kWaitMs, and
  // RunChild's result is returned.
  return ks_test::RunChild(PeerCommand(mode, service, extra), kWaitMs);
}

}  // namespace ks_messaging_test
