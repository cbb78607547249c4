// A CommandForwarder that only tells what it would hand over: one debug
// string (OutputDebugStringW),
//   "kestro:\t\tforward " + endpoint + ":" + payload
// where payload is " -msg " + the quoted "-msg" text when the launch has
// "-msg", else the "-scmd" string (which begins with a space). It stands in until the launcher
// sends over the messaging framework; a debugger (tools/debug_capture) shows it.
#ifndef KS_LAUNCHER_DEBUG_OUTPUT_FORWARDER_H_
#define KS_LAUNCHER_DEBUG_OUTPUT_FORWARDER_H_

#include "launcher/command_forwarder.h"

namespace ks {
namespace launcher {

// The debug string described above.
std::wstring DescribeForward(const std::wstring& endpoint, const LaunchParams& params);

class DebugOutputForwarder : public CommandForwarder {
 public:
  void forwardCommand(const std::wstring& endpoint, const LaunchParams& params) override;
};

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_DEBUG_OUTPUT_FORWARDER_H_
