#include "launcher/zavaz_command_forwarder.h"

#include "base/ks_coder.h"
#include "base/ks_json_object.h"
#include "channel/communication_id.h"
#include "framework/zavaz_api.h"

namespace ks {
namespace launcher {

namespace {

// ZAVAZ_Connect's mode for a client: the running client is the server.
constexpr int kClientMode = 2;

}  // namespace

std::string BuildForwardText(const LaunchParams& params) {
  if (params.has(L"-msg")) return base::KSCoder::WStringToUtf8(params.get(L"-msg"));
  base::KSJsonObject command;
  command["message_id"] = kLaunchCommandMessageId;
  command["content"] = params.buildClientCommand().c_str();
  std::string text;
  base::KSStringArgRefA out(text);
  command.jsonWrite(&out);
  return text;
}

void ZavazCommandForwarder::forwardCommand(const std::wstring& endpoint,
                                           const LaunchParams& params) {
  const std::string name = base::KSCoder::WStringToUtf8(endpoint);
  void* handle = ZAVAZ_Connect(kClientMode, name.c_str());
  const std::string text = BuildForwardText(params);
  // The framework copies the bytes before this returns; the shut-down below
  // runs after the send on the same thread, so the message is handed to the
  // pipe before the connection closes.
  if (!text.empty())
    ZAVAZ_Send(channel::kServerTarget, text.c_str(), static_cast<int>(text.size() + 1));
  ZAVAZ_ShutDown(handle);
  // A connect that failed still started the runtime; stop it before exit.
  if (!handle) ZAVAZ_UnInitialize();
}

}  // namespace launcher
}  // namespace ks
