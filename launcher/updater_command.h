// The updater's command line.
#ifndef KS_LAUNCHER_UPDATER_COMMAND_H_
#define KS_LAUNCHER_UPDATER_COMMAND_H_

#include <string>

#include "launcher/launch_params.h"

namespace ks {
namespace launcher {

// Ten tokens, each quoted (AppendQuotedArg) and preceded by one space:
//   /uid <uid, or "1" when uid is empty or "guest">  /oemid <-cid>
//   /comver kestro_update  /oid <-oemid>  /from <-from>
// "/oemid" carries the "-cid" value and "/oid" the "-oemid" value: that is
// how the updater names them. No program name in front.
std::wstring BuildUpdaterCommand(const std::wstring& uid, const LaunchParams& params);

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_UPDATER_COMMAND_H_
