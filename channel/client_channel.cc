/*
 * Opens the client end of a framework pipe and publishes it to other threads. Init connects a
 * synchronous channel whose I/O runs on IO and asks for this end's id. It then adds a
 * SyncMessageFilter that shares a shutdown event with the channel and stores all of it under
 * lock_. Send takes the synchronous path on the owning thread and goes through that filter
 * elsewhere. Close signals the event, takes the channel out under the lock and has it destroyed on
 * the owning loop.
 */
#include "channel/client_channel.h"

#include "base/chrome_thread.h"
#include "channel/communication_id.h"
#include "channel/filter/message_filter.h"
#include "ipc/framework_messages.h"

namespace ks {
namespace channel {

ClientChannel::~ClientChannel() { Close(); }

bool ClientChannel::Init(const std::string& channel_id) {
  if (channel_id.empty()) return false;
  {
    base::AutoLock hold(lock_);
    // A second Init on an open channel changes nothing: it succeeds for the same id and fails for
    // another, and the open pipe stays either way.
    if (channel_) return channel_id == channel_id_;
  }
  // Recorded before connecting, because Close, SendRequest, Send and OnChannelError all decide by
  // this loop which thread owns the channel.
  owner_loop_ = base::MessageLoopProxy::current();
  if (!owner_loop_) return false;

  auto shutdown_event = std::make_shared<base::WaitableEvent>();
  auto channel = std::make_unique<ipc::SyncChannel>(
      this, base::ChromeThread::GetMessageLoopProxyForThread(base::ChromeThread::IO), shutdown_event);
  if (!channel->Init(channel_id, ipc::Channel::MODE_CLIENT)) return false;  // no such pipe (logged)

  int32_t id = kNoId;
  // The id is asked for before the channel is published, so no other thread ever sees an open
  // channel without an id.
  if (!channel->SendWithTimeout(ipc::ChannelMsg_ClientQueryId::NewRequest(&id), kRequestTimeoutMs) ||
      id == kNoId) {
    return false;  // destroying the channel closes it
  }
  auto sync_filter = base::MakeRefCounted<ipc::SyncMessageFilter>(shutdown_event);
  channel->AddFilter(sync_filter.get());

  // The four members are set together, which keeps the rule that a set channel_ comes with its
  // filter and event.
  base::AutoLock hold(lock_);
  channel_ = std::move(channel);
  sync_filter_ = std::move(sync_filter);
  shutdown_event_ = std::move(shutdown_event);
  channel_id_ = channel_id;
  id_.store(id);
  return true;
}

bool ClientChannel::Close() {
  std::unique_ptr<ipc::SyncChannel> channel;
  base::scoped_refptr<ipc::SyncMessageFilter> sync_filter;
  {
    base::AutoLock hold(lock_);
    // Signalled while still under the lock, so senders waiting through the filter are released
    // before the pipe is torn down.
    if (channel_) shutdown_event_->Signal();
    channel = std::move(channel_);
    sync_filter = std::move(sync_filter_);
  }
  // A second Close, or one on a channel that never opened, stops here and still returns true.
  if (!channel) return true;
  channel->RemoveFilter(sync_filter.get());
  // The proxy must go on the thread whose loop hears from it.
  if (!owner_loop_->RunsTasksOnCurrentThread()) {
    // The empty task owns the channel, so its destruction runs on the owning loop.
    owner_loop_->PostTask(base::Location("ClientChannel::CloseImpl", __FILE__, __LINE__),
                          [doomed = std::move(channel)] {});
  }
  return true;  // otherwise `channel` closes as it goes here
}

bool ClientChannel::SendRequest(std::unique_ptr<ipc::Message> request, int timeout_ms) {
  // Only the owning thread may block on a request; any other caller gets false and the request is
  // dropped.
  if (!owner_loop_ || !owner_loop_->RunsTasksOnCurrentThread()) return false;
  // Only this thread deletes the channel, so it stays while it is used.
  ipc::SyncChannel* channel;
  {
    base::AutoLock hold(lock_);
    channel = channel_.get();
  }
  return channel && channel->SendWithTimeout(std::move(request), timeout_ms);
}

std::string ClientChannel::GetChannelName() const {
  base::AutoLock hold(lock_);
  return channel_id_;
}

bool ClientChannel::Send(std::unique_ptr<ipc::Message> message) {
  if (owner_loop_ && owner_loop_->RunsTasksOnCurrentThread()) return SendRequest(std::move(message), kRequestTimeoutMs);
  base::scoped_refptr<ipc::SyncMessageFilter> sync_filter;
  {
    base::AutoLock hold(lock_);
    sync_filter = sync_filter_;
  }
  return sync_filter && sync_filter->Send(std::move(message));
}

void ClientChannel::AddFilter(MessageFilter* filter) {
  base::AutoLock hold(lock_);
  if (channel_) channel_->AddFilter(filter);
}

void ClientChannel::RemoveFilter(MessageFilter* filter) {
  base::AutoLock hold(lock_);
  if (channel_) channel_->RemoveFilter(filter);
}

void ClientChannel::OnChannelError() {
  // The reference keeps this channel alive until the posted Close has run.
  const base::scoped_refptr<ClientChannel> self(this);
  owner_loop_->PostTask(base::Location("ClientChannel::OnChannelError", __FILE__, __LINE__),
                        [self] { self->Close(); });
}

}  // namespace channel
}  // namespace ks
