// The framework's message filters: ipc::MessageFilters that can also send
// through the channel they were added to, which is how they answer the
// synchronous requests they handle.
//
// Threads: everything runs on the IO thread, as for every ipc filter.
// Subclasses that override the channel events call these versions too.
#ifndef KS_CHANNEL_FILTER_MESSAGE_FILTER_H_
#define KS_CHANNEL_FILTER_MESSAGE_FILTER_H_

#include <memory>

#include "ipc/channel.h"
#include "ipc/message_filter.h"
#include "ipc/sender.h"

namespace ks {
namespace channel {

class MessageFilter : public ipc::MessageFilter, public ipc::Sender {
 public:
  // Sends through the channel the filter is added to; false (the message
  // dropped) when it is in none or that channel is gone.
  bool Send(std::unique_ptr<ipc::Message> message) override;

  void OnFilterAdded(ipc::Channel* channel) override;
  void OnFilterRemoved() override;
  void OnChannelError() override;
  void OnChannelClosing() override;

 protected:
  ~MessageFilter() override = default;

 private:
  ipc::Channel* channel_ = nullptr;  // not owned; null when not added
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_FILTER_MESSAGE_FILTER_H_
