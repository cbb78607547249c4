// ChannelProxy: a Channel whose pipe I/O runs on an IO thread, used from
// the listener's thread (the thread that creates the proxy, which must run
// a message loop).
//
// Threads: construct, Init, Send, AddFilter, RemoveFilter, Close and
// destroy on the listener's thread. Each of them posts its work to the IO
// thread, so posts from the listener's thread keep their order: messages
// are written in the order Send was called. After Init, AddFilter and
// RemoveFilter only post, and may also be called from other threads (not
// racing Close). The Channel, the filters and
// the received-message dispatch live on the IO thread; the Listener's
// callbacks are posted back to the listener's thread and stop once Close()
// has detached it. Other threads send through a SyncMessageFilter.
//
// Ownership: the proxy owns a reference-counted Context, which owns the
// Channel and keeps the filters; tasks in flight hold Context references,
// so the Context outlives the proxy until they have run. The Listener is
// not owned and must outlive the proxy (or its Close()).
#ifndef KS_IPC_CHANNEL_PROXY_H_
#define KS_IPC_CHANNEL_PROXY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/message_loop_proxy.h"
#include "base/ref_counted.h"
#include "ipc/channel.h"
#include "ipc/message_filter.h"
#include "ipc/sender.h"

namespace ks {
namespace ipc {

class ChannelProxy : public Sender {
 public:
  // `io_runner` runs an IO message loop (the IO named thread in this
  // system).
  ChannelProxy(Channel::Listener* listener, base::scoped_refptr<base::MessageLoopProxy> io_runner);
  // Closes the channel.
  ~ChannelProxy() override;
  ChannelProxy(const ChannelProxy&) = delete;
  ChannelProxy& operator=(const ChannelProxy&) = delete;

  // Makes the Channel (its pipe) now, on this thread, then posts opening it
  // to the IO thread. False when the pipe could not be made (logged); the
  // proxy then drops what is sent. Call once.
  bool Init(const std::string& channel_id, Channel::Mode mode);
  // Detaches the listener and posts closing the Channel to the IO thread.
  void Close();
  // Posts the message to the IO thread for the Channel; true once posted.
  bool Send(std::unique_ptr<Message> message) override;
  // The filter is told OnFilterAdded on the IO thread, and
  // OnChannelConnected at once if the peer is already known.
  void AddFilter(MessageFilter* filter);
  void RemoveFilter(MessageFilter* filter);

 protected:
  class Context;
  explicit ChannelProxy(Context* context);
  Context* context() const { return context_.get(); }

 private:
  base::scoped_refptr<Context> context_;
  bool did_init_ = false;
  // Filters added before Init, handed to the IO thread by Init.
  std::vector<base::scoped_refptr<MessageFilter>> pending_filters_;
};

// The part of the proxy that lives on both threads.
class ChannelProxy::Context : public base::RefCountedThreadSafe<ChannelProxy::Context>,
                              public Channel::Listener {
 public:
  Context(Channel::Listener* listener, base::scoped_refptr<base::MessageLoopProxy> io_runner);

  const base::scoped_refptr<base::MessageLoopProxy>& io_runner() const { return io_runner_; }

 protected:
  friend struct base::DefaultRefCountedThreadSafeTraits<Context>;
  friend class ChannelProxy;
  ~Context() override;

  // Channel::Listener, on the IO thread: filters first, then the listener's
  // thread.
  bool OnMessageReceived(const Message& message) override;
  void OnChannelConnected(int32_t peer_pid) override;
  void OnChannelError() override;

  // IO thread: a message could not be handed to the Channel (no pipe, or
  // the channel failed); `request_id` is its synchronous request id or 0.
  virtual void OnSendFailed(int request_id) {}
  // IO thread: the owner closed the proxy; tells the filters and closes the
  // Channel.
  virtual void OnChannelClosed();

 private:
  // Listener thread.
  bool CreateChannel(const std::string& channel_id, Channel::Mode mode);
  void Clear() { listener_ = nullptr; }
  void OnDispatchMessage(std::unique_ptr<Message> message);
  void OnDispatchConnected(int32_t peer_pid);
  void OnDispatchError();
  // Posts `task` to the listener's thread, keeping this Context alive.
  void PostToListener(base::Closure task);

  // IO thread.
  // No filter handled `message`: it goes on to the listener's thread.
  void OnMessageReceivedNoFilter(const Message& message);
  void OnChannelOpened();
  void OnSendMessage(std::unique_ptr<Message> message);
  void OnAddFilter(base::scoped_refptr<MessageFilter> filter);
  void OnRemoveFilter(base::scoped_refptr<MessageFilter> filter);

  const base::scoped_refptr<base::MessageLoopProxy> listener_runner_;
  const base::scoped_refptr<base::MessageLoopProxy> io_runner_;
  Channel::Listener* listener_;  // listener thread; null once detached

  // Made on the listener thread by CreateChannel, then used only on the IO
  // thread (the post of OnChannelOpened orders the two).
  std::unique_ptr<Channel> channel_;
  // IO thread. Changed only by tasks of their own (OnAddFilter,
  // OnRemoveFilter, OnChannelClosed), never while a filter runs: adding and
  // removing always post, and the IO thread runs no nested loop. So the
  // per-message walk over the filters needs no copy of the list.
  std::vector<base::scoped_refptr<MessageFilter>> filters_;
  int32_t peer_pid_ = -1;  // IO thread
};

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_CHANNEL_PROXY_H_
