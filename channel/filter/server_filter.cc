/*
 * Replies to each id query on this channel with the id given at construction, and claims the
 * message so no other filter sees it.
 */
#include "channel/filter/server_filter.h"

#include "ipc/framework_messages.h"

namespace ks {
namespace channel {

bool ServerFilter::OnMessageReceived(const ipc::Message& message) {
  if (message.type() != ipc::ChannelMsg_ClientQueryId::kType) return false;
  Send(ipc::ChannelMsg_ClientQueryId::NewReply(message, communication_id_));
  return true;
}

}  // namespace channel
}  // namespace ks
