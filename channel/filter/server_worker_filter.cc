/*
 * Passes a client's traffic on its per-client pipe to ServerChannelHost, with this pipe's id as
 * the source, and reports the pipe's failure. Both stop once the pipe is closing and the link has
 * been let go.
 */
#include "channel/filter/server_worker_filter.h"

#include "channel/server_channel_host.h"
#include "ipc/framework_messages.h"

namespace ks {
namespace channel {

bool ServerWorkerFilter::OnMessageReceived(const ipc::Message& message) {
  if (message.type() != ipc::ChannelMsg_RoutingMessage::kType) return false;
  int32_t target = 0;
  base::scoped_refptr<ipc::MessageBuffer> buffer;
  // The parameter read here is the target the client chose; the source always comes from this
  // pipe, never from the message.
  if (link_ && ipc::ChannelMsg_RoutingMessage::Read(message, &target, &buffer)) {
    link_->Run([&](ServerChannelHost* host, const base::WeakPtr<ServerChannelHost>& weak) {
      host->OnRoutingMessage(weak, communication_id_, target, std::move(buffer));
    });
  }
  return true;
}

void ServerWorkerFilter::OnChannelError() {
  MessageFilter::OnChannelError();
  if (!link_) return;
  link_->Run([this](ServerChannelHost* host, const base::WeakPtr<ServerChannelHost>& weak) {
    host->OnClientChannelError(weak, communication_id_);
  });
}

void ServerWorkerFilter::OnChannelClosing() {
  MessageFilter::OnChannelClosing();
  // After this, routing messages are still claimed but dropped.
  link_.reset();
}

}  // namespace channel
}  // namespace ks
