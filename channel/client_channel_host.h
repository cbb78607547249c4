// ClientChannelHost: a client of a named service.
//
// Connecting goes in two steps: the client opens the service pipe (three
// tries, 200 ms apart, since the server makes that pipe again after each
// client), asks it for a pipe of its own, closes it, and opens the
// per-client pipe it was given; the id that pipe reports is this client's
// communication id. Data arriving on the per-client pipe goes to the
// delegate with the sender's id as source; losing the pipe is reported to
// the delegate as event 2. A lost connection is not made again.
//
// Closing waits (at most kFlushTimeoutMs) until the server has read what
// this client sent: a program that sends, shuts down and exits at once
// must not lose its last message in the pipe. The client asks the server
// for its id once more (ChannelMsg_ClientQueryId), which every server
// answers on a per-client pipe, and only after the messages before it.
//
// Threads: see ChannelHost. IO-thread entry points (called by the filter
// through the host's link): OnRoutingMessage, OnChannelError.
#ifndef KS_CHANNEL_CLIENT_CHANNEL_HOST_H_
#define KS_CHANNEL_CLIENT_CHANNEL_HOST_H_

#include <atomic>
#include <memory>
#include <string>

#include "base/weak_ptr.h"
#include "channel/channel_host.h"
#include "channel/client_channel.h"
#include "channel/host_link.h"

namespace ks {
namespace channel {

class ClientChannelHost : public ChannelHost {
 public:
  // Tries at opening the service pipe, and the pause after a failed one.
  static constexpr int kConnectAttempts = 3;
  static constexpr int kConnectRetryMs = 200;
  // The event reported when the connection is lost.
  static constexpr int kChannelLostEvent = 2;
  // The longest Close waits for the server to have read what was sent;
  // within the 2 s a service's shut-down waits for.
  static constexpr int kFlushTimeoutMs = 1500;

  ClientChannelHost();

  // False when the service pipe could not be opened. True otherwise, with
  // an id only when the whole connection was made: a server that gives no
  // per-client pipe, or one that cannot be opened, leaves GetId() at kNoId.
  bool Init(const std::string& service_name) override;
  void Close() override;
  Iterator* CreateIterator() override;
  int32_t GetId() override { return id_.load(); }
  std::string GetChannelName() override { return service_name_; }
  void RegisterMessageDelegate(std::unique_ptr<MessageDelegate> delegate) override;
  bool Send(int32_t target, base::scoped_refptr<ipc::MessageBuffer> buffer, int32_t tag) override;

  // IO thread, under the link.
  void OnRoutingMessage(int32_t source, base::scoped_refptr<ipc::MessageBuffer> buffer);
  void OnChannelError();

 private:
  ~ClientChannelHost() override;

  base::scoped_refptr<ClientChannel> channel_;  // MAIN
  std::string service_name_;                    // MAIN
  bool connected_ = false;                      // MAIN
  bool unflushed_ = false;                      // MAIN; sent since the last flush
  std::atomic<int32_t> id_;

  base::scoped_refptr<HostLink<ClientChannelHost>> link_;
  base::WeakPtrFactory<ClientChannelHost> weak_factory_{this};
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_CLIENT_CHANNEL_HOST_H_
