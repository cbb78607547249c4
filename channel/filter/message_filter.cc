/*
 * Tracks the channel this filter sits in: set when added, cleared on removal, error or closing. A
 * Send after any of those returns false instead of using a gone channel.
 */
#include "channel/filter/message_filter.h"

namespace ks {
namespace channel {

bool MessageFilter::Send(std::unique_ptr<ipc::Message> message) {
  return channel_ && channel_->Send(std::move(message));
}

void MessageFilter::OnFilterAdded(ipc::Channel* channel) { channel_ = channel; }
void MessageFilter::OnFilterRemoved() { channel_ = nullptr; }
void MessageFilter::OnChannelError() { channel_ = nullptr; }
void MessageFilter::OnChannelClosing() { channel_ = nullptr; }

}  // namespace channel
}  // namespace ks
