/*
 * Wraps one server-mode ipc::ChannelProxy whose listener is on MAIN. Init creates the pipe, adds a
 * ServerFilter that answers with this channel's id, and flushes messages queued while there was no
 * proxy. Close closes the proxy but keeps the object, so a later Init can reopen the same channel.
 */
#include "channel/server_channel.h"

#include "base/chrome_thread.h"
#include "base/logging.h"
#include "channel/filter/server_filter.h"
#include "channel/server_channel_id.h"
#include "ipc/channel_id.h"

namespace ks {
namespace channel {

// The id is drawn once here, so a service pipe that is closed and reopened keeps the same id.
ServerChannel::ServerChannel() : id_(NextServerChannelId()) {}

ServerChannel::~ServerChannel() = default;  // the proxy closes itself

bool ServerChannel::Init(const std::string& channel_id) {
  if (opened_) return true;
  channel_id_ = channel_id.empty() ? ipc::GenerateVerifiedChannelId(std::string()) : channel_id;
  proxy_ = std::make_unique<ipc::ChannelProxy>(
      this, base::ChromeThread::GetMessageLoopProxyForThread(base::ChromeThread::IO));
  if (!proxy_->Init(channel_id_, ipc::Channel::MODE_SERVER)) {
    // Reporting success here would leave a service that nobody can reach
    // looking healthy; the pipe's own log line says why.
    proxy_->Close();
    KS_LOG(WARNING) << "server channel " << channel_id_ << " could not be opened";
    return false;
  }
  proxy_->AddFilter(new ServerFilter(id_));
  opened_ = true;
  // Flushing only after the pipe is open and the filter is in place puts the kept messages ahead
  // of anything sent later.
  SendQueued();
  return true;
}

bool ServerChannel::Close() {
  if (proxy_) proxy_->Close();
  queued_.clear();
  opened_ = false;
  return true;
}

bool ServerChannel::Send(std::unique_ptr<ipc::Message> message) {
  if (!proxy_) {
    queued_.push_back(std::move(message));
    return true;
  }
  // Kept messages go out first so that the order of sends is preserved.
  SendQueued();
  return proxy_->Send(std::move(message));
}

void ServerChannel::SendQueued() {
  while (!queued_.empty()) {
    proxy_->Send(std::move(queued_.front()));
    queued_.pop_front();
  }
}

void ServerChannel::AddFilter(MessageFilter* filter) {
  if (proxy_) proxy_->AddFilter(filter);
}

void ServerChannel::RemoveFilter(MessageFilter* filter) {
  if (proxy_) proxy_->RemoveFilter(filter);
}

}  // namespace channel
}  // namespace ks
