// ZavazCommandForwarder: hands a launch to the running client over the
// messaging framework.
//
// It connects as a client to the client's service (the endpoint name, in
// UTF-8), sends one message to the service's server (target 10000) and
// shuts the connection down again:
//   - with "-msg" on the command line, its text in UTF-8 (an empty "-msg"
//     sends nothing, not even the launch command);
//   - otherwise the launch command, a JSON object
//       {"content":"<the -scmd string>","message_id":131073}
//     in jsoncpp's compact form with its final line feed.
// Either way one zero byte follows the text. Nothing is reported: a client
// that cannot be reached loses the launch, and the launcher exits as
// usual (the connect gives up after at most 10 s).
#ifndef KS_LAUNCHER_ZAVAZ_COMMAND_FORWARDER_H_
#define KS_LAUNCHER_ZAVAZ_COMMAND_FORWARDER_H_

#include <string>

#include "launcher/command_forwarder.h"

namespace ks {
namespace launcher {

// "message_id" of the launch command.
constexpr int kLaunchCommandMessageId = 0x20001;

// The text a launch sends (without its terminating zero), or "" when it
// sends nothing.
std::string BuildForwardText(const LaunchParams& params);

class ZavazCommandForwarder : public CommandForwarder {
 public:
  void forwardCommand(const std::wstring& endpoint, const LaunchParams& params) override;
};

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_ZAVAZ_COMMAND_FORWARDER_H_
