// ServerWorkerFilter: a per-client pipe's side of a ServerChannelHost. It
// hands the client's application data (ChannelMsg_RoutingMessage, type 34)
// to the host with the pipe's communication id as the source, and reports
// the pipe's failure. A type 34 message whose parameters cannot be read is
// dropped (and counts as handled). The link is let go when the pipe closes.
// IO thread.
#ifndef KS_CHANNEL_FILTER_SERVER_WORKER_FILTER_H_
#define KS_CHANNEL_FILTER_SERVER_WORKER_FILTER_H_

#include <cstdint>

#include "base/ref_counted.h"
#include "channel/filter/message_filter.h"
#include "channel/host_link.h"

namespace ks {
namespace channel {

class ServerChannelHost;

class ServerWorkerFilter : public MessageFilter {
 public:
  ServerWorkerFilter(base::scoped_refptr<HostLink<ServerChannelHost>> link, int32_t communication_id)
      : link_(std::move(link)), communication_id_(communication_id) {}

  bool OnMessageReceived(const ipc::Message& message) override;
  void OnChannelError() override;
  void OnChannelClosing() override;

 private:
  ~ServerWorkerFilter() override = default;

  base::scoped_refptr<HostLink<ServerChannelHost>> link_;  // null once the pipe closed
  const int32_t communication_id_;
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_FILTER_SERVER_WORKER_FILTER_H_
