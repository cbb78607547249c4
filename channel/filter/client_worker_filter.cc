/*
 * Passes the per-client pipe's events to ClientChannelHost. Routing messages go to
 * OnRoutingMessage with the sender's id, and a pipe failure goes to OnChannelError, in each case
 * only while the link still holds the host.
 */
#include "channel/filter/client_worker_filter.h"

#include "channel/client_channel_host.h"
#include "ipc/framework_messages.h"

namespace ks {
namespace channel {

bool ClientWorkerFilter::OnMessageReceived(const ipc::Message& message) {
  if (message.type() != ipc::ChannelMsg_RoutingMessage::kType) return false;
  int32_t source = 0;
  base::scoped_refptr<ipc::MessageBuffer> buffer;
  if (ipc::ChannelMsg_RoutingMessage::Read(message, &source, &buffer)) {
    link_->Run([&](ClientChannelHost* host, const base::WeakPtr<ClientChannelHost>&) {
      host->OnRoutingMessage(source, std::move(buffer));
    });
  }
  return true;
}

void ClientWorkerFilter::OnChannelError() {
  // The base runs first, so the filter has let go of its channel before the host hears of the
  // failure.
  MessageFilter::OnChannelError();
  link_->Run([](ClientChannelHost* host, const base::WeakPtr<ClientChannelHost>&) { host->OnChannelError(); });
}

}  // namespace channel
}  // namespace ks
