// ServerHostFilter: the service pipe's side of a ServerChannelHost. It
// answers ChannelMsg_ClientHostRequestService (type 19) with the channel id
// of a per-client pipe (empty when the host is gone or has none ready) and
// tells the host when the service pipe fails, so it is made again.
// IO thread; reaches the host through its link.
#ifndef KS_CHANNEL_FILTER_SERVER_HOST_FILTER_H_
#define KS_CHANNEL_FILTER_SERVER_HOST_FILTER_H_

#include "base/ref_counted.h"
#include "channel/filter/message_filter.h"
#include "channel/host_link.h"

namespace ks {
namespace channel {

class ServerChannelHost;

class ServerHostFilter : public MessageFilter {
 public:
  explicit ServerHostFilter(base::scoped_refptr<HostLink<ServerChannelHost>> link) : link_(std::move(link)) {}

  bool OnMessageReceived(const ipc::Message& message) override;
  void OnChannelError() override;

 private:
  ~ServerHostFilter() override = default;

  const base::scoped_refptr<HostLink<ServerChannelHost>> link_;
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_FILTER_SERVER_HOST_FILTER_H_
