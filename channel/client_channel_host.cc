/*
 * Keeps a client's connection to a named service and routes application data over it. Init
 * connects to the service pipe, with retries, and asks for a per-client channel id, then lets that
 * pipe go. It then opens the per-client channel and adds a ClientWorkerFilter that reaches the
 * host through link_. Incoming data and channel errors arrive through that link and are posted to
 * the delegate on EVENT.
 */
#include "channel/client_channel_host.h"

#include <windows.h>

#include <vector>

#include "channel/communication_id.h"
#include "channel/filter/client_worker_filter.h"
#include "ipc/framework_messages.h"

namespace ks {
namespace channel {

using base::scoped_refptr;

// The link exists before any filter is added and is cut in Close and the destructor, so filters
// cannot reach a closed or dying host.
ClientChannelHost::ClientChannelHost() : id_(kNoId) {
  link_ = new HostLink<ClientChannelHost>(this, weak_factory_.GetWeakPtr());
}

ClientChannelHost::~ClientChannelHost() {
  link_->Cut();
  if (channel_) channel_->Close();
}

bool ClientChannelHost::Init(const std::string& service_name) {
  scoped_refptr<ClientChannel> service;
  // Each attempt uses a fresh ClientChannel, with a kConnectRetryMs pause between attempts but
  // none after the last.
  for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
    service = new ClientChannel;
    if (service->Init(service_name)) break;
    service = nullptr;
    if (attempt < kConnectAttempts) Sleep(kConnectRetryMs);
  }
  if (!service) return false;

  std::string channel_id;
  const bool answered = service->SendRequest(ipc::ChannelMsg_ClientHostRequestService::NewRequest(&channel_id),
                                             ClientChannel::kRequestTimeoutMs);
  // The service pipe is let go at once, for the next client to use.
  service->Close();
  // Only a service pipe that never opened gives false. A request without an answer, or a
  // per-client channel that will not open, still returns true and leaves the host unconnected.
  if (!answered || channel_id.empty()) return true;

  service_name_ = service_name;
  scoped_refptr<ClientChannel> channel(new ClientChannel);
  if (!channel->Init(channel_id)) return true;
  channel->AddFilter(new ClientWorkerFilter(link_));
  channel_ = std::move(channel);
  id_.store(channel_->GetId());
  connected_ = true;
  return true;
}

void ClientChannelHost::Close() {
  link_->Cut();
  if (!connected_) return;
  // After any successful Send, one synchronous id query goes out and is waited for at most
  // kFlushTimeoutMs before closing. Its answer is ignored.
  if (unflushed_) {
    int32_t id = kNoId;
    channel_->SendRequest(ipc::ChannelMsg_ClientQueryId::NewRequest(&id), kFlushTimeoutMs);
    unflushed_ = false;
  }
  channel_->Close();
  connected_ = false;
}

ChannelHost::Iterator* ClientChannelHost::CreateIterator() {
  std::vector<scoped_refptr<ChannelBase>> channels;
  if (channel_) channels.push_back(channel_);
  return new Iterator(std::move(channels));
}

void ClientChannelHost::RegisterMessageDelegate(std::unique_ptr<MessageDelegate> delegate) {
  SetDelegate(std::move(delegate), "ClientChannelHost::RegisterMessageDelegate");
}

bool ClientChannelHost::Send(int32_t target, scoped_refptr<ipc::MessageBuffer> buffer, int32_t tag) {
  if (target == id_.load() || !buffer || buffer->empty() || !channel_) return false;
  std::unique_ptr<ipc::Message> message = NewRoutingMessage(target, *buffer, tag);
  if (!message || !channel_->Send(std::move(message))) return false;
  unflushed_ = true;
  return true;
}

void ClientChannelHost::OnRoutingMessage(int32_t source, scoped_refptr<ipc::MessageBuffer> buffer) {
  if (!buffer || buffer->empty()) return;
  // The tag is read before the buffer is moved into the posted delivery.
  const int32_t tag = buffer->tag();
  PostMessageToDelegate(source, std::move(buffer), tag, "ClientChannelHost::OnRoutingMessage");
}

void ClientChannelHost::OnChannelError() {
  PostEventToDelegate(kChannelLostEvent, "ClientChannelHost::OnChannelError");
}

}  // namespace channel
}  // namespace ks
