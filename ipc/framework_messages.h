// The framework's own three message types. All use routing id
// kRoutingIdControl and normal priority.
//
//   19 ChannelMsg_ClientHostRequestService  client -> server on the service
//      pipe, synchronous; no parameters; reply: byte string, the channel id
//      of a per-client pipe (empty when none is available).
//   26 ChannelMsg_ClientQueryId  client -> server on the per-client pipe,
//      synchronous; no parameters; reply: 32-bit communication id.
//   34 ChannelMsg_RoutingMessage  both ways on the per-client pipe,
//      one-way; a 32-bit peer id, then a MessageBuffer.
#ifndef KS_IPC_FRAMEWORK_MESSAGES_H_
#define KS_IPC_FRAMEWORK_MESSAGES_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/ref_counted.h"
#include "ipc/message.h"
#include "ipc/message_buffer.h"
#include "ipc/sync_message.h"

namespace ks {
namespace ipc {

struct ChannelMsg_ClientHostRequestService {
  static constexpr uint32_t kType = 19;
  // The request; the reply's channel id is written to *channel_id, which
  // must stay valid until the send returns.
  static std::unique_ptr<SyncMessage> NewRequest(std::string* channel_id);
  static std::unique_ptr<Message> NewReply(const Message& request, const std::string& channel_id);
};

struct ChannelMsg_ClientQueryId {
  static constexpr uint32_t kType = 26;
  // As above, for the communication id.
  static std::unique_ptr<SyncMessage> NewRequest(int32_t* communication_id);
  static std::unique_ptr<Message> NewReply(const Message& request, int32_t communication_id);
};

struct ChannelMsg_RoutingMessage {
  static constexpr uint32_t kType = 34;
  // Null when the buffer cannot be encoded.
  static std::unique_ptr<Message> New(int32_t peer_id, const MessageBuffer& buffer);
  // False when the message is not of this type or a parameter cannot be
  // read; the outputs are then unchanged.
  static bool Read(const Message& message, int32_t* peer_id, base::scoped_refptr<MessageBuffer>* buffer);
};

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_FRAMEWORK_MESSAGES_H_
