/*
 * IsHelloMessage matches on the routing id and the type together. The secret is written only when
 * it is non-zero, so a zero secret gives a hello holding only the process id.
 */
#include "ipc/hello_message.h"

namespace ks {
namespace ipc {

std::unique_ptr<Message> NewHelloMessage(int32_t process_id, int32_t secret) {
  auto hello = std::make_unique<Message>(kRoutingIdNone, kHelloMessageType, Message::PRIORITY_NORMAL);
  hello->WriteInt(process_id);
  if (secret != 0) hello->WriteInt(secret);
  return hello;
}

bool IsHelloMessage(const Message& message) {
  return message.routing_id() == kRoutingIdNone && message.type() == kHelloMessageType;
}

}  // namespace ipc
}  // namespace ks
