// ServerChannelHost: the server of a named service.
//
// Clients first connect to the service pipe, named after the service
// ("\\.\pipe\chrome." + name), and ask it for a pipe of their own
// (ChannelMsg_ClientHostRequestService). The host always keeps one such
// per-client pipe prepared; handing it out moves it into the client map
// under its communication id and prepares the next. The service pipe
// accepts one client at a time: when that client leaves (which fails the
// pipe), the pipe is made again for the next.
//
// Application data (ChannelMsg_RoutingMessage) that a client addresses to
// kServerTarget goes to the delegate with the client's id as source; data
// for another client id, or for kAllClients, is routed on MAIN to those
// clients with the sender's id as peer id.
//
// Threads: see ChannelHost. IO-thread entry points (called by the filters
// through the host's link): OnRequestService, OnRoutingMessage,
// OnHostChannelError, OnClientChannelError. The pending list is shared
// between MAIN (adding) and IO (taking) under its own lock; the client map
// is touched on MAIN only.
#ifndef KS_CHANNEL_SERVER_CHANNEL_HOST_H_
#define KS_CHANNEL_SERVER_CHANNEL_HOST_H_

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "base/lock.h"
#include "base/weak_ptr.h"
#include "channel/channel_host.h"
#include "channel/host_link.h"
#include "channel/server_channel.h"
#include "ipc/message.h"

namespace ks {
namespace channel {

class ServerHostFilter;

class ServerChannelHost : public ChannelHost {
 public:
  // MAIN. The service pipe's channel is made now, so the server's
  // communication id is fixed from here on.
  ServerChannelHost();

  // Opens the service pipe and prepares the first per-client pipe. False
  // when the service pipe cannot be made (another server has the name).
  bool Init(const std::string& service_name) override;
  void Close() override;
  Iterator* CreateIterator() override;
  int32_t GetId() override { return service_channel_->GetId(); }
  std::string GetChannelName() override { return service_channel_->GetChannelName(); }
  void RegisterMessageDelegate(std::unique_ptr<MessageDelegate> delegate) override;
  bool Send(int32_t target, base::scoped_refptr<ipc::MessageBuffer> buffer, int32_t tag) override;

  // IO thread, under the link (see host_link.h).
  // The prepared per-client pipe's channel id for a client that asks;
  // empty when none is ready.
  std::string OnRequestService(const base::WeakPtr<ServerChannelHost>& weak);
  // Data from the client with id `source` on its per-client pipe.
  void OnRoutingMessage(const base::WeakPtr<ServerChannelHost>& weak, int32_t source, int32_t target,
                        base::scoped_refptr<ipc::MessageBuffer> buffer);
  // The service pipe failed (its client left, or misbehaved).
  void OnHostChannelError(const base::WeakPtr<ServerChannelHost>& weak);
  // The per-client pipe of client `id` failed.
  void OnClientChannelError(const base::WeakPtr<ServerChannelHost>& weak, int32_t id);

 private:
  ~ServerChannelHost() override;

  // MAIN.
  void PreparePendingChannel();
  void OnClientChannelReady(base::scoped_refptr<ServerChannel> channel);
  // Sends `message` from `source` to `target`; see the header comment.
  bool Route(int32_t source, int32_t target, std::unique_ptr<ipc::Message> message);
  void ReopenServiceChannel();
  void DropClient(int32_t id);

  const base::scoped_refptr<ServerChannel> service_channel_;
  base::scoped_refptr<ServerHostFilter> host_filter_;                 // MAIN
  std::map<int32_t, base::scoped_refptr<ServerChannel>> clients_;    // MAIN
  std::string service_name_;                                          // MAIN
  bool closed_ = false;                                               // MAIN

  base::Lock pending_lock_;
  std::deque<base::scoped_refptr<ServerChannel>> pending_;  // guarded by pending_lock_

  base::scoped_refptr<HostLink<ServerChannelHost>> link_;
  base::WeakPtrFactory<ServerChannelHost> weak_factory_{this};
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_SERVER_CHANNEL_HOST_H_
