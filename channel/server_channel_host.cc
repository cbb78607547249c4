/*
 * Runs the server side of a named service on MAIN, with filters on IO reaching it through the
 * link. Init opens the service pipe and prepares one per-client pipe. A client's request takes
 * that pipe on IO, and a task posted to MAIN moves it into clients_ and prepares the next one.
 * Client data goes to the delegate or is routed on MAIN. Pipe failures are posted to MAIN, where
 * the service pipe is reopened, a client dropped, or a failed prepared pipe replaced.
 */
#include "channel/server_channel_host.h"

#include <vector>

#include "base/logging.h"
#include "channel/communication_id.h"
#include "channel/filter/server_host_filter.h"
#include "channel/filter/server_worker_filter.h"
#include "ipc/framework_messages.h"

namespace ks {
namespace channel {

using base::ChromeThread;
using base::scoped_refptr;

namespace {

base::Location Named(const char* operation) { return base::Location(operation, __FILE__, __LINE__); }

}  // namespace

ServerChannelHost::ServerChannelHost() : service_channel_(new ServerChannel) {
  // The link is made in the body, after weak_factory_ exists; the host filter and every worker
  // filter share this one link.
  link_ = new HostLink<ServerChannelHost>(this, weak_factory_.GetWeakPtr());
}

ServerChannelHost::~ServerChannelHost() {
  // First: a filter may be inside the host right now.
  link_->Cut();
}

bool ServerChannelHost::Init(const std::string& service_name) {
  if (!service_channel_->Init(service_name)) return false;
  // The filter is kept so that ReopenServiceChannel can add the same one to the reopened pipe.
  host_filter_ = new ServerHostFilter(link_);
  service_channel_->AddFilter(host_filter_.get());
  service_name_ = service_name;
  PreparePendingChannel();
  return true;
}

void ServerChannelHost::Close() {
  // closed_ is set first so that a client hand-over already posted closes its pipe instead of
  // adding it to clients_.
  closed_ = true;
  link_->Cut();
  for (auto& client : clients_) client.second->Close();
  clients_.clear();
  // Pending pipes are swapped out under the lock and closed outside it.
  std::deque<scoped_refptr<ServerChannel>> pending;
  {
    base::AutoLock hold(pending_lock_);
    pending.swap(pending_);
  }
  for (auto& channel : pending) channel->Close();
  service_channel_->Close();
}

ChannelHost::Iterator* ServerChannelHost::CreateIterator() {
  std::vector<scoped_refptr<ChannelBase>> channels;
  // Only client pipes are listed; the service pipe and prepared pipes are left out.
  for (const auto& client : clients_) channels.push_back(client.second);
  return new Iterator(std::move(channels));
}

void ServerChannelHost::RegisterMessageDelegate(std::unique_ptr<MessageDelegate> delegate) {
  SetDelegate(std::move(delegate), "ServerChannelHost::RegisterMessageDelegate");
}

bool ServerChannelHost::Send(int32_t target, scoped_refptr<ipc::MessageBuffer> buffer, int32_t tag) {
  const int32_t own_id = GetId();
  // own_id is the service pipe's id, so a message addressed to the server itself is refused, as is
  // an empty buffer.
  if (target == own_id || !buffer || buffer->empty()) return false;
  std::unique_ptr<ipc::Message> message = NewRoutingMessage(own_id, *buffer, tag);
  return message && Route(own_id, target, std::move(message));
}

void ServerChannelHost::PreparePendingChannel() {
  scoped_refptr<ServerChannel> channel(new ServerChannel);
  if (!channel->Init(std::string())) return;  // logged; the next client then gets no pipe
  // The filter is added before the pipe becomes visible to IO in pending_, and it reports this
  // pipe's id as its client's id.
  channel->AddFilter(new ServerWorkerFilter(link_, channel->GetId()));
  base::AutoLock hold(pending_lock_);
  pending_.push_back(std::move(channel));
}

std::string ServerChannelHost::OnRequestService(const base::WeakPtr<ServerChannelHost>& weak) {
  scoped_refptr<ServerChannel> channel;
  {
    base::AutoLock hold(pending_lock_);
    if (pending_.empty()) return std::string();
    channel = std::move(pending_.front());
    pending_.pop_front();
  }
  std::string channel_id = channel->GetChannelName();
  // clients_ is touched on MAIN only, so the move into it is posted. The task holds the channel
  // until it runs, and drops it if the host is gone by then.
  ChromeThread::PostTask(ChromeThread::MAIN, Named("ServerChannelHost::OnRequestService"), [weak, channel] {
    if (ServerChannelHost* host = weak.get()) host->OnClientChannelReady(channel);
  });
  return channel_id;
}

void ServerChannelHost::OnClientChannelReady(scoped_refptr<ServerChannel> channel) {
  if (closed_) {
    channel->Close();
    return;
  }
  // From here the client can be reached by its id.
  clients_[channel->GetId()] = channel;
  PreparePendingChannel();
}

bool ServerChannelHost::Route(int32_t source, int32_t target, std::unique_ptr<ipc::Message> message) {
  if (clients_.empty()) return false;
  if (target == kAllClients) {
    // Each recipient takes a message of its own; the last one takes this
    // one, so a broadcast copies the message once per recipient but one.
    bool any = false;
    // Example: with clients 10001, 10002 and 10003 and source 10002, the loop skips 10002. 10001
    // gets a copy when 10003 is reached, and 10003 takes the original after the loop. The result
    // is true when either send succeeded.
    ServerChannel* previous = nullptr;
    for (auto& client : clients_) {
      if (client.first == source) continue;
      if (previous && previous->Send(std::make_unique<ipc::Message>(*message))) any = true;
      previous = client.second.get();
    }
    if (previous && previous->Send(std::move(message))) any = true;
    return any;
  }
  // A single target must be a current client; otherwise the message is dropped and false is
  // returned.
  auto it = clients_.find(target);
  return it != clients_.end() && it->second->Send(std::move(message));
}

void ServerChannelHost::OnRoutingMessage(const base::WeakPtr<ServerChannelHost>& weak, int32_t source,
                                         int32_t target, scoped_refptr<ipc::MessageBuffer> buffer) {
  if (!buffer || buffer->empty()) return;
  // Data for the server goes to the delegate with the buffer's own tag and is not routed.
  if (target == kServerTarget) {
    const int32_t tag = buffer->tag();
    PostMessageToDelegate(source, std::move(buffer), tag, "ServerChannelHost::OnRoutingMessage");
    return;
  }
  // The message is built here on IO, carrying the sender's id, but it is routed on MAIN, where
  // clients_ lives.
  std::unique_ptr<ipc::Message> message = ipc::ChannelMsg_RoutingMessage::New(source, *buffer);
  if (!message) return;
  ChromeThread::PostTask(ChromeThread::MAIN, Named("ServerChannelHost::OnRoutingMessage"),
                         [weak, source, target, message = std::move(message)]() mutable {
                           if (ServerChannelHost* host = weak.get())
                             host->Route(source, target, std::move(message));
                         });
}

void ServerChannelHost::OnHostChannelError(const base::WeakPtr<ServerChannelHost>& weak) {
  ChromeThread::PostTask(ChromeThread::MAIN, Named("ServerChannelHost::OnHostChannelError"), [weak] {
    if (ServerChannelHost* host = weak.get()) host->ReopenServiceChannel();
  });
}

void ServerChannelHost::ReopenServiceChannel() {
  if (closed_) return;
  // The same ServerChannel is closed and opened again, so the server keeps its id.
  service_channel_->Close();
  if (!service_channel_->Init(service_name_)) {
    // Someone else took the name meanwhile; the service keeps its clients
    // but cannot take new ones.
    KS_LOG(ERROR) << "service " << service_name_ << " cannot take new clients";
    return;
  }
  // Init gave the new proxy only a ServerFilter, so the host filter has to be added again.
  service_channel_->AddFilter(host_filter_.get());
}

void ServerChannelHost::OnClientChannelError(const base::WeakPtr<ServerChannelHost>& weak, int32_t id) {
  ChromeThread::PostTask(ChromeThread::MAIN, Named("ServerChannelHost::OnClientChannelError"), [weak, id] {
    if (ServerChannelHost* host = weak.get()) host->DropClient(id);
  });
}

void ServerChannelHost::DropClient(int32_t id) {
  // A client that left never comes back under its id (ids only grow), so
  // its entry would only take room and sends that fail.
  auto it = clients_.find(id);
  if (it != clients_.end()) {
    it->second->Close();
    clients_.erase(it);
    return;
  }
  // A prepared pipe that failed before it was handed out (something that
  // was never given its name connected to it) is replaced, so the next
  // client still gets a working pipe.
  scoped_refptr<ServerChannel> failed;
  {
    base::AutoLock hold(pending_lock_);
    for (auto pending = pending_.begin(); pending != pending_.end(); ++pending) {
      if ((*pending)->GetId() != id) continue;
      failed = std::move(*pending);
      pending_.erase(pending);
      break;
    }
  }
  if (!failed || closed_) return;
  failed->Close();
  PreparePendingChannel();
}

}  // namespace channel
}  // namespace ks
