// ClientWorkerFilter: the per-client pipe's side of a ClientChannelHost. It
// hands application data (ChannelMsg_RoutingMessage, type 34) to the host
// with the sender's id, and reports the pipe's failure. A type 34 message
// whose parameters cannot be read is dropped (and counts as handled).
// IO thread; reaches the host through its link.
#ifndef KS_CHANNEL_FILTER_CLIENT_WORKER_FILTER_H_
#define KS_CHANNEL_FILTER_CLIENT_WORKER_FILTER_H_

#include "base/ref_counted.h"
#include "channel/filter/message_filter.h"
#include "channel/host_link.h"

namespace ks {
namespace channel {

class ClientChannelHost;

class ClientWorkerFilter : public MessageFilter {
 public:
  explicit ClientWorkerFilter(base::scoped_refptr<HostLink<ClientChannelHost>> link) : link_(std::move(link)) {}

  bool OnMessageReceived(const ipc::Message& message) override;
  void OnChannelError() override;

 private:
  ~ClientWorkerFilter() override = default;

  const base::scoped_refptr<HostLink<ClientChannelHost>> link_;
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_FILTER_CLIENT_WORKER_FILTER_H_
