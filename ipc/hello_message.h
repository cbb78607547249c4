// The hello message each end sends first on a new connection: routing id
// kRoutingIdNone, type kHelloMessageType, normal priority, no other flags.
// Payload: the sender's process id, then, from a client whose channel id
// carried a non-zero secret, that secret (32-bit each).
#ifndef KS_IPC_HELLO_MESSAGE_H_
#define KS_IPC_HELLO_MESSAGE_H_

#include <cstdint>
#include <memory>

#include "ipc/message.h"

namespace ks {
namespace ipc {

// `secret` 0 writes no secret.
std::unique_ptr<Message> NewHelloMessage(int32_t process_id, int32_t secret);

bool IsHelloMessage(const Message& message);

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_HELLO_MESSAGE_H_
