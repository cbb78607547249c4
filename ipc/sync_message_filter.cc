/*
 * Lets any thread but the IO thread send by posting each message to the IO thread, where
 * SendOnIOThread writes it to the channel set by OnFilterAdded. Until that call no IO runner is
 * known, so messages wait in queued_ under lock_, and OnFilterAdded sends them in order. A
 * synchronous request is registered in pending_ before it leaves, so a reply, a failed write or a
 * channel error can release the blocked caller.
 */
#include "ipc/sync_message_filter.h"

#include "ipc/channel.h"
#include "ipc/sync_message.h"

namespace ks {
namespace ipc {

using base::scoped_refptr;

SyncMessageFilter::SyncMessageFilter(std::shared_ptr<base::WaitableEvent> shutdown_event)
    : shutdown_event_(std::move(shutdown_event)) {}

SyncMessageFilter::~SyncMessageFilter() = default;

bool SyncMessageFilter::Send(std::unique_ptr<Message> message) {
  std::unique_ptr<PendingSyncMessage> pending;
  if (message->is_sync()) {
    if (shutdown_event_ && shutdown_event_->IsSignaled()) return false;
    pending = std::make_unique<PendingSyncMessage>(static_cast<SyncMessage*>(message.get()));
  }

  scoped_refptr<base::MessageLoopProxy> io_runner;
  {
    base::AutoLock hold(lock_);
    io_runner = io_runner_;
    if (io_runner && pending && io_runner->RunsTasksOnCurrentThread()) return false;  // would never return
    if (pending) pending_.Add(pending.get());
    // Once queued, `message` is empty, so the post below is skipped, while a synchronous caller
    // still registers and waits.
    if (!io_runner) queued_.push_back(std::move(message));
  }
  if (message) {
    const scoped_refptr<SyncMessageFilter> self(this);
    if (!io_runner->PostTask(KS_FROM_HERE, [self, m = std::move(message)]() mutable {
          self->SendOnIOThread(std::move(m));
        })) {
      // The entry lives only in this call, so it must leave pending_ before returning.
      if (pending) pending_.Remove(pending.get());
      return false;
    }
  }
  if (!pending) return true;
  return pending_.WaitAndRemove(pending.get(), shutdown_event_.get());
}

void SyncMessageFilter::SendOnIOThread(std::unique_ptr<Message> message) {
  const int request_id = message->is_sync() ? SyncMessage::GetMessageId(*message) : 0;
  if (channel_ && channel_->Send(std::move(message))) return;
  // A missing or failing channel releases the waiting sender at once instead of leaving it
  // blocked.
  if (request_id != 0) pending_.Fail(request_id);
}

void SyncMessageFilter::OnFilterAdded(Channel* channel) {
  channel_ = channel;
  std::vector<std::unique_ptr<Message>> queued;
  {
    base::AutoLock hold(lock_);
    io_runner_ = base::MessageLoopProxy::current();
    queued.swap(queued_);
  }
  for (auto& message : queued) SendOnIOThread(std::move(message));
}

void SyncMessageFilter::OnChannelError() {
  channel_ = nullptr;
  pending_.FailAll();
}

void SyncMessageFilter::OnChannelClosing() {
  channel_ = nullptr;
  pending_.FailAll();
}

bool SyncMessageFilter::OnMessageReceived(const Message& message) {
  return pending_.DeliverReply(message, PendingSyncSends::Match::kAny);
}

}  // namespace ipc
}  // namespace ks
