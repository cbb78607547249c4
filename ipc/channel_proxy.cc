/*
 * Lets a channel be owned on one thread while its Channel runs on the IO thread: each owner call
 * posts a task to the IO runner, and that task holds a reference to the shared Context. The
 * Context is the Channel's listener on the IO thread. Each incoming message goes to the filters in
 * the order they were added, and only when none takes it is a copy posted to the thread that built
 * the Context. Init must come before any traffic; filters added earlier wait in pending_filters_
 * and are posted after the open task. Close posts OnChannelClosed, which destroys the Channel on
 * the IO thread.
 */
#include "ipc/channel_proxy.h"

#include <algorithm>

#include "ipc/sync_message.h"

namespace ks {
namespace ipc {

using base::scoped_refptr;

// --- Context ------------------------------------------------------------

ChannelProxy::Context::Context(Channel::Listener* listener, scoped_refptr<base::MessageLoopProxy> io_runner)
    : listener_runner_(base::MessageLoopProxy::current()), io_runner_(std::move(io_runner)), listener_(listener) {}

// Normally the Channel is gone already (OnChannelClosed); if the IO thread
// stopped first, the Channel is destroyed here and copes with that.
ChannelProxy::Context::~Context() = default;

bool ChannelProxy::Context::CreateChannel(const std::string& channel_id, Channel::Mode mode) {
  // The channel is made on the caller's thread, with this Context as its listener; a false result
  // (no pipe) is what Init returns.
  channel_ = std::make_unique<Channel>(channel_id, mode, this);
  return channel_->HasPipe();
}

void ChannelProxy::Context::PostToListener(base::Closure task) {
  if (listener_runner_) listener_runner_->PostTask(KS_FROM_HERE, std::move(task));
}

void ChannelProxy::Context::OnChannelOpened() {
  // A pipe that could not be made was logged and reported by Init; it is
  // not also a channel error (an owner that reopens on errors would spin).
  if (!channel_ || !channel_->HasPipe()) return;
  // Connect fails when the loop cannot register the pipe or starting I/O fails; filters and
  // listener then hear of it as a channel error.
  if (!channel_->Connect()) OnChannelError();
}

void ChannelProxy::Context::OnSendMessage(std::unique_ptr<Message> message) {
  // The id is read before the message is moved into the channel, so a failed send can still name
  // its sync request; 0 for other messages.
  const int request_id = message->is_sync() ? SyncMessage::GetMessageId(*message) : 0;
  if (!channel_ || !channel_->Send(std::move(message))) OnSendFailed(request_id);
}

void ChannelProxy::Context::OnAddFilter(scoped_refptr<MessageFilter> filter) {
  filters_.push_back(filter);
  filter->OnFilterAdded(channel_.get());
  // A filter added after the peer's hello is told of the connection at once instead of missing it.
  if (peer_pid_ != -1) filter->OnChannelConnected(peer_pid_);
}

void ChannelProxy::Context::OnRemoveFilter(scoped_refptr<MessageFilter> filter) {
  auto it = std::find(filters_.begin(), filters_.end(), filter);
  // Removing a filter that is not there does nothing, so a repeated removal is harmless.
  if (it == filters_.end()) return;
  filter->OnFilterRemoved();
  filters_.erase(it);
}

bool ChannelProxy::Context::OnMessageReceived(const Message& message) {
  for (const auto& filter : filters_) {
    // The first filter that returns true takes the message; later filters and the listener never
    // see it.
    if (filter->OnMessageReceived(message)) return true;
  }
  OnMessageReceivedNoFilter(message);
  return true;
}

void ChannelProxy::Context::OnMessageReceivedNoFilter(const Message& message) {
  // `message` views the read buffer; the listener's thread gets a copy.
  PostToListener([self = scoped_refptr<Context>(this), copy = std::make_unique<Message>(message)]() mutable {
    self->OnDispatchMessage(std::move(copy));
  });
}

void ChannelProxy::Context::OnChannelConnected(int32_t peer_pid) {
  peer_pid_ = peer_pid;
  for (const auto& filter : filters_) filter->OnChannelConnected(peer_pid);
  // Filters hear of the connection now on the IO thread; the listener hears later on its own
  // thread, and the reference keeps the Context alive until then.
  PostToListener([self = scoped_refptr<Context>(this), peer_pid] { self->OnDispatchConnected(peer_pid); });
}

void ChannelProxy::Context::OnChannelError() {
  for (const auto& filter : filters_) filter->OnChannelError();
  PostToListener([self = scoped_refptr<Context>(this)] { self->OnDispatchError(); });
}

void ChannelProxy::Context::OnChannelClosed() {
  for (const auto& filter : filters_) {
    filter->OnChannelClosing();
    filter->OnFilterRemoved();
  }
  filters_.clear();
  // Filters are told of the closing before the Channel goes.
  channel_.reset();  // closes the pipe and waits for its I/O
}

void ChannelProxy::Context::OnDispatchMessage(std::unique_ptr<Message> message) {
  if (listener_) listener_->OnMessageReceived(*message);
}

void ChannelProxy::Context::OnDispatchConnected(int32_t peer_pid) {
  if (listener_) listener_->OnChannelConnected(peer_pid);
}

void ChannelProxy::Context::OnDispatchError() {
  if (listener_) listener_->OnChannelError();
}

// --- ChannelProxy -------------------------------------------------------

ChannelProxy::ChannelProxy(Channel::Listener* listener, scoped_refptr<base::MessageLoopProxy> io_runner)
    : context_(new Context(listener, std::move(io_runner))) {}

ChannelProxy::ChannelProxy(Context* context) : context_(context) {}

ChannelProxy::~ChannelProxy() { Close(); }

bool ChannelProxy::Init(const std::string& channel_id, Channel::Mode mode) {
  // Init runs once; a second call returns false and does nothing.
  if (did_init_) return false;
  did_init_ = true;
  const bool created = context_->CreateChannel(channel_id, mode);
  const scoped_refptr<Context> context = context_;
  // Posted even when the pipe was not made; OnChannelOpened then returns without reporting an
  // error.
  context->io_runner()->PostTask(KS_FROM_HERE, [context] { context->OnChannelOpened(); });
  for (auto& filter : pending_filters_) {
    context->io_runner()->PostTask(KS_FROM_HERE,
                                   [context, filter = std::move(filter)] { context->OnAddFilter(filter); });
  }
  pending_filters_.clear();
  return created;
}

void ChannelProxy::Close() {
  if (!context_) return;
  context_->Clear();
  pending_filters_.clear();
  // Without Init nothing reached the IO thread, so there is no Channel there to close.
  if (did_init_) {
    const scoped_refptr<Context> context = context_;
    context->io_runner()->PostTask(KS_FROM_HERE, [context] { context->OnChannelClosed(); });
  }
  // From here on Send, AddFilter and RemoveFilter return at once; tasks already posted keep the
  // Context alive.
  context_.reset();
}

bool ChannelProxy::Send(std::unique_ptr<Message> message) {
  if (!context_) return false;
  const scoped_refptr<Context> context = context_;
  // True only means the task was posted; a failed send is reported later through OnSendFailed.
  return context->io_runner()->PostTask(KS_FROM_HERE, [context, m = std::move(message)]() mutable {
    context->OnSendMessage(std::move(m));
  });
}

void ChannelProxy::AddFilter(MessageFilter* filter) {
  if (!context_) return;
  if (!did_init_) {
    pending_filters_.push_back(filter);
    return;
  }
  const scoped_refptr<Context> context = context_;
  context->io_runner()->PostTask(KS_FROM_HERE, [context, f = scoped_refptr<MessageFilter>(filter)] {
    context->OnAddFilter(f);
  });
}

void ChannelProxy::RemoveFilter(MessageFilter* filter) {
  if (!context_) return;
  if (!did_init_) {
    auto pending =
        std::find(pending_filters_.begin(), pending_filters_.end(), scoped_refptr<MessageFilter>(filter));
    if (pending != pending_filters_.end()) pending_filters_.erase(pending);
    return;
  }
  const scoped_refptr<Context> context = context_;
  context->io_runner()->PostTask(KS_FROM_HERE, [context, f = scoped_refptr<MessageFilter>(filter)] {
    context->OnRemoveFilter(f);
  });
}

}  // namespace ipc
}  // namespace ks
