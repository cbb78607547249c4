// Communication ids: the 32-bit names of a service's endpoints.
//
// A service's server is named by its service-pipe channel's id (normally
// its process id + 10000, see server_channel_id.h) and each client by the
// id of the per-client channel the server dedicated to it (+ 10001,
// + 10002, ... in connection order). Two values are reserved as targets.
#ifndef KS_CHANNEL_COMMUNICATION_ID_H_
#define KS_CHANNEL_COMMUNICATION_ID_H_

#include <cstdint>

namespace ks {
namespace channel {

// Addresses the server of the service, whatever its id.
constexpr int32_t kServerTarget = 10000;
// Addresses every client of the service except the sender.
constexpr int32_t kAllClients = -1;
// No id known (not connected, or the connection failed).
constexpr int32_t kNoId = -1;

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_COMMUNICATION_ID_H_
