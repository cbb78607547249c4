#include "ipc/channel.h"

#include "ipc/channel_impl.h"

namespace ks {
namespace ipc {

Channel::Channel(const std::string& channel_id, Mode mode, Listener* listener)
    : impl_(new ChannelImpl(channel_id, mode, listener)) {}

Channel::~Channel() {
  if (!impl_->Close()) {
    // The system may still complete the cancelled I/O into the impl's
    // buffers, and no IO loop here can tell when: leave them allocated.
    impl_.release();
  }
}

bool Channel::HasPipe() const { return impl_->HasPipe(); }
bool Channel::Connect() { return impl_->Connect(); }
void Channel::Close() { impl_->Close(); }
bool Channel::Send(std::unique_ptr<Message> message) { return impl_->Send(std::move(message)); }
int32_t Channel::peer_pid() const { return impl_->peer_pid(); }

}  // namespace ipc
}  // namespace ks
