// How the launcher hands a launch to a client that already runs: it
// connects to the client's messaging endpoint and sends the "-msg" text of
// the launch, or, without "-msg", the launch command (the "-scmd" string of
// LaunchParams::buildClientCommand). Implementations report nothing: a
// launch that cannot be handed over is lost, and no client is started
// instead.
#ifndef KS_LAUNCHER_COMMAND_FORWARDER_H_
#define KS_LAUNCHER_COMMAND_FORWARDER_H_

#include <string>

#include "launcher/launch_params.h"

namespace ks {
namespace launcher {

class CommandForwarder {
 public:
  virtual ~CommandForwarder() = default;
  // `endpoint` is the running client's endpoint name, "kestro-" + oemid
  // [+ "-" + uid] (ClientEndpointName); `params` is the launch as it stands
  // when the launcher decided to forward. Called at most once per launch,
  // on the launcher's main thread; returns when the hand-over is done.
  virtual void forwardCommand(const std::wstring& endpoint, const LaunchParams& params) = 0;
};

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_COMMAND_FORWARDER_H_
