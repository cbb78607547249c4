// ServerChannel: the server end of one framework pipe — a service pipe that
// clients connect to first, or a per-client pipe dedicated to one client.
//
// Construction takes the channel's communication id from the process's
// counter (server_channel_id.h); it is fixed for the channel's life, also
// across a Close and a later Init (the service pipe is re-opened that way
// after each client). Opening creates the pipe at once (one instance, one
// client) and adds a ServerFilter answering id queries.
//
// Messages sent before the channel was opened are kept and written, in
// order, ahead of everything sent later.
//
// Threads: MAIN for everything (it is the listener thread of its proxy).
#ifndef KS_CHANNEL_SERVER_CHANNEL_H_
#define KS_CHANNEL_SERVER_CHANNEL_H_

#include <deque>
#include <memory>
#include <string>

#include "channel/channel_base.h"
#include "ipc/channel_proxy.h"

namespace ks {
namespace channel {

class ServerChannel : public ChannelBase {
 public:
  ServerChannel();

  // Opens the pipe for `channel_id`; an empty id is replaced by a generated
  // one with a secret (a per-client pipe). True when already open. False
  // when the pipe could not be made (the name is served already, for
  // instance); the failure is logged and the channel stays closed.
  bool Init(const std::string& channel_id) override;
  // Closes the pipe and drops the messages still kept; true.
  bool Close() override;
  std::string GetChannelName() const override { return channel_id_; }
  int32_t GetId() const override { return id_; }
  // Before the first Init: kept, true. After Close: dropped, false.
  // Otherwise the result of handing it to the pipe's IO thread.
  bool Send(std::unique_ptr<ipc::Message> message) override;
  void AddFilter(MessageFilter* filter) override;
  void RemoveFilter(MessageFilter* filter) override;

 private:
  ~ServerChannel() override;

  // Hands the kept messages to the proxy, oldest first.
  void SendQueued();

  std::unique_ptr<ipc::ChannelProxy> proxy_;          // the latest one; stays after Close
  std::deque<std::unique_ptr<ipc::Message>> queued_;  // sent before the first Init
  std::string channel_id_;
  const int32_t id_;
  bool opened_ = false;
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_SERVER_CHANNEL_H_
