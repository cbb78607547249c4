/*
 * Serves the service pipe's two events for ServerChannelHost: a client's request for a per-client
 * pipe, and the pipe's failure. Each is passed to the host only while the link still holds it.
 */
#include "channel/filter/server_host_filter.h"

#include <string>

#include "channel/server_channel_host.h"
#include "ipc/framework_messages.h"

namespace ks {
namespace channel {

bool ServerHostFilter::OnMessageReceived(const ipc::Message& message) {
  if (message.type() != ipc::ChannelMsg_ClientHostRequestService::kType) return false;
  std::string channel_id;
  link_->Run([&](ServerChannelHost* host, const base::WeakPtr<ServerChannelHost>& weak) {
    channel_id = host->OnRequestService(weak);
  });
  // The reply is sent even when the link was cut, with an empty id, so the client's synchronous
  // request still gets an answer.
  Send(ipc::ChannelMsg_ClientHostRequestService::NewReply(message, channel_id));
  return true;
}

void ServerHostFilter::OnChannelError() {
  MessageFilter::OnChannelError();
  link_->Run([](ServerChannelHost* host, const base::WeakPtr<ServerChannelHost>& weak) {
    host->OnHostChannelError(weak);
  });
}

}  // namespace channel
}  // namespace ks
