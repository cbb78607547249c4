/*
 * Hands out server-channel ids from one process-wide counter that is created on the first call.
 */
#include "channel/server_channel_id.h"

#include <windows.h>

namespace ks {
namespace channel {

int32_t NextServerChannelId() {
  static ServerChannelIdCounter counter(GetCurrentProcessId());
  return counter.Next();
}

}  // namespace channel
}  // namespace ks
