// ClientChannel: the client end of a framework pipe, on a synchronous
// channel so the framework's requests (the service's per-client pipe, the
// client's own id) can be asked and answered.
//
// Opening connects to an existing server pipe and asks for this end's
// communication id (ChannelMsg_ClientQueryId); a pipe that cannot be opened,
// a query without answer and the id -1 all fail the opening and leave no
// channel behind. A channel failure closes the channel on its own thread.
//
// Threads: the channel belongs to the thread that opened it (MAIN in this
// system), which must run a message loop. Send and Close may be called from
// any thread: off the owning thread a send goes through a
// SyncMessageFilter, and a close hands the pipe's deletion to the owning
// thread. A synchronous request waits at most kRequestTimeoutMs, so a
// server that takes a connection and never answers cannot hold the owning
// thread for good.
#ifndef KS_CHANNEL_CLIENT_CHANNEL_H_
#define KS_CHANNEL_CLIENT_CHANNEL_H_

#include <atomic>
#include <memory>
#include <string>

#include "base/lock.h"
#include "base/message_loop_proxy.h"
#include "base/waitable_event.h"
#include "channel/channel_base.h"
#include "ipc/sync_channel.h"
#include "ipc/sync_message_filter.h"

namespace ks {
namespace channel {

class ClientChannel : public ChannelBase {
 public:
  // The longest a synchronous request sent on the owning thread waits for
  // its answer; as long as a client service waits for its whole start.
  static constexpr int kRequestTimeoutMs = 10000;

  ClientChannel() = default;

  // Owning thread. Fails for an empty id or a thread without a message
  // loop; when connected already, succeeds only for the same id.
  bool Init(const std::string& channel_id) override;
  // Any thread; releases every synchronous send still waiting. True.
  bool Close() override;
  std::string GetChannelName() const override;
  int32_t GetId() const override { return id_.load(); }
  // Any thread; false (message dropped) without an open channel.
  bool Send(std::unique_ptr<ipc::Message> message) override;
  // Owning thread: sends a synchronous request and waits at most
  // `timeout_ms` for its answer; true when it came and was read.
  bool SendRequest(std::unique_ptr<ipc::Message> request, int timeout_ms);
  void AddFilter(MessageFilter* filter) override;
  void RemoveFilter(MessageFilter* filter) override;

  // The pipe failed: closes the channel on the owning thread.
  void OnChannelError() override;

 private:
  ~ClientChannel() override;

  base::scoped_refptr<base::MessageLoopProxy> owner_loop_;  // set by Init, then fixed

  // Guards the members below, which Close may reach from any thread. The
  // channel is connected while channel_ is set; sync_filter_ and
  // shutdown_event_ are set with it.
  mutable base::Lock lock_;
  std::unique_ptr<ipc::SyncChannel> channel_;
  base::scoped_refptr<ipc::SyncMessageFilter> sync_filter_;
  std::shared_ptr<base::WaitableEvent> shutdown_event_;
  std::string channel_id_;

  std::atomic<int32_t> id_{-1};
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_CLIENT_CHANNEL_H_
