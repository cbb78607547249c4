#include "ipc/sync_channel.h"

#include "ipc/pending_sync_sends.h"
#include "ipc/sync_message.h"

namespace ks {
namespace ipc {

using base::scoped_refptr;

// The proxy's Context plus the stack of waiting requests. Replies are
// matched on the IO thread before the filters see them.
class SyncChannel::SyncContext : public ChannelProxy::Context {
 public:
  SyncContext(Channel::Listener* listener, scoped_refptr<base::MessageLoopProxy> io_runner)
      : Context(listener, std::move(io_runner)) {}

  PendingSyncSends& pending() { return pending_; }

  // IO thread.
  void OnSendTimeout(int request_id) { pending_.Fail(request_id); }

 private:
  ~SyncContext() override = default;

  bool OnMessageReceived(const Message& message) override {
    if (pending_.DeliverReply(message, PendingSyncSends::Match::kTopOnly)) return true;
    return Context::OnMessageReceived(message);
  }
  // A waiting send cannot succeed once the channel is gone: release it
  // instead of leaving it to a time-out that may never come.
  void OnChannelError() override {
    pending_.FailAll();
    Context::OnChannelError();
  }
  void OnChannelClosed() override {
    pending_.FailAll();
    Context::OnChannelClosed();
  }
  void OnSendFailed(int request_id) override {
    if (request_id != 0) pending_.Fail(request_id);
  }

  PendingSyncSends pending_;
};

SyncChannel::SyncChannel(Channel::Listener* listener, scoped_refptr<base::MessageLoopProxy> io_runner,
                         std::shared_ptr<base::WaitableEvent> shutdown_event)
    : ChannelProxy(new SyncContext(listener, std::move(io_runner))), shutdown_event_(std::move(shutdown_event)) {}

SyncChannel::~SyncChannel() = default;

SyncChannel::SyncContext* SyncChannel::sync_context() const { return static_cast<SyncContext*>(context()); }

bool SyncChannel::Send(std::unique_ptr<Message> message) { return SendWithTimeout(std::move(message), -1); }

bool SyncChannel::SendWithTimeout(std::unique_ptr<Message> message, int timeout_ms) {
  if (!message->is_sync()) return ChannelProxy::Send(std::move(message));
  const scoped_refptr<SyncContext> context(sync_context());
  if (!context || (shutdown_event_ && shutdown_event_->IsSignaled())) return false;
  // Waiting on the IO thread would stop the reply from ever being read.
  if (context->io_runner()->RunsTasksOnCurrentThread()) return false;

  PendingSyncMessage pending(static_cast<SyncMessage*>(message.get()));
  context->pending().Add(&pending);
  if (!ChannelProxy::Send(std::move(message))) {
    context->pending().Remove(&pending);
    return false;
  }
  if (timeout_ms >= 0) {
    const int id = pending.id;
    context->io_runner()->PostDelayedTask(KS_FROM_HERE, [context, id] { context->OnSendTimeout(id); },
                                          base::TimeDelta::FromMilliseconds(timeout_ms));
  }
  return context->pending().WaitAndRemove(&pending, shutdown_event_.get());
}

}  // namespace ipc
}  // namespace ks
