// ServerFilter: answers ChannelMsg_ClientQueryId (type 26) on a server
// channel with that channel's communication id, so a client learns its id
// on its per-client pipe (and the server's id on the service pipe).
// Added to every ServerChannel when it opens. IO thread.
#ifndef KS_CHANNEL_FILTER_SERVER_FILTER_H_
#define KS_CHANNEL_FILTER_SERVER_FILTER_H_

#include <cstdint>

#include "channel/filter/message_filter.h"

namespace ks {
namespace channel {

class ServerFilter : public MessageFilter {
 public:
  explicit ServerFilter(int32_t communication_id) : communication_id_(communication_id) {}

  bool OnMessageReceived(const ipc::Message& message) override;

 private:
  ~ServerFilter() override = default;

  const int32_t communication_id_;
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_FILTER_SERVER_FILTER_H_
