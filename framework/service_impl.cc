/*
 * Runs a service's side on the framework's named threads. On MAIN, Initialize makes a server or
 * client channel host and registers a delegate holding only a weak pointer to this object; Send
 * and UnInit then use that host. On EVENT, the delegate hands events and buffers to OnChannelEvent
 * and OnMessage, which call the status callbacks and listeners in registration order. UnInit does
 * nothing unless Initialize succeeded.
 */
#include "framework/service_impl.h"

#include <algorithm>
#include <memory>

#include "channel/client_channel_host.h"
#include "channel/communication_id.h"
#include "channel/server_channel_host.h"
#include "framework/service_message_delegate_impl.h"

namespace ks {
namespace framework {

using base::ChromeThread;

// Example: code 2 gives 255 and code 3 gives 0.
int32_t StatusForChannelEvent(int code) { return code == 1 || code == 2 ? 255 : 0; }

void BaseService::ServiceImpl::Initialize(int mode, const std::string& name, InitResult* result) {
  result->communication_id = channel::kNoId;
  result->success = false;
  // The server bit wins when both bits are set; a mode with neither leaves host_ null and the
  // result failed.
  if (mode & kServerMode)
    host_ = new channel::ServerChannelHost;
  else if (mode & kClientMode)
    host_ = new channel::ClientChannelHost;
  else
    return;

  // A failed Init and a host without an id are treated alike.
  const int32_t id = host_->Init(name) ? host_->GetId() : channel::kNoId;
  if (id == channel::kNoId) {
    // Whatever the host got open goes now, not when the service goes.
    host_->Close();
    host_ = nullptr;
    return;
  }
  result->communication_id = id;
  host_->RegisterMessageDelegate(std::make_unique<ServiceMessageDelegateImpl>(weak_factory_.GetWeakPtr()));
  initialised_ = true;
  result->success = true;
}

void BaseService::ServiceImpl::UnInit() {
  if (!initialised_) return;
  host_->Close();
  host_->RegisterMessageDelegate(nullptr);
  host_ = nullptr;
  // The listeners belong to EVENT; deliveries already posted there run
  // first and find them still in place.
  const base::scoped_refptr<ServiceImpl> self(this);
  ChromeThread::PostTask(ChromeThread::EVENT, base::Location("BaseService::ServiceImpl::UnInit", __FILE__, __LINE__),
                         [self] { self->listeners_.clear(); });
  initialised_ = false;
}

void BaseService::ServiceImpl::Send(int32_t target, base::scoped_refptr<ipc::MessageBuffer> buffer, int32_t tag) {
  // Before Initialize succeeds or after UnInit, host_ is null and the message is dropped without
  // notice.
  if (host_ && buffer) host_->Send(target, std::move(buffer), tag);
}

void BaseService::ServiceImpl::AddStatusCallback(ZAVAZ_StatusCallback callback, void* user_data,
                                                 BaseService* service) {
  status_callbacks_.push_back(StatusCallback{callback, user_data, service});
}

void BaseService::ServiceImpl::AddListener(ZAVAZ_Listener listener, void* user_data) {
  // Only an identical function and user_data pair is refused; the same function with other
  // user_data becomes a second entry.
  for (const Listener& entry : listeners_) {
    if (entry.function == listener && entry.user_data == user_data) return;
  }
  listeners_.push_back(Listener{listener, user_data});
}

// Removes every entry with that function, whatever its user_data.
void BaseService::ServiceImpl::RemoveListener(ZAVAZ_Listener listener) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [listener](const Listener& entry) { return entry.function == listener; }),
                   listeners_.end());
}

void BaseService::ServiceImpl::OnChannelEvent(int code) {
  const int32_t status = StatusForChannelEvent(code);
  for (const StatusCallback& callback : status_callbacks_) {
    if (callback.function) callback.function(callback.user_data, callback.service, status);
  }
}

void BaseService::ServiceImpl::OnMessage(int32_t source, const base::scoped_refptr<ipc::MessageBuffer>& buffer,
                                         int32_t tag) {
  if (!buffer || tag != ipc::MessageBuffer::kOneWayTag) return;
  const std::vector<char>& data = buffer->data();
  for (const Listener& listener : listeners_) {
    if (!listener.function) continue;
    void* reply = nullptr;
    uint32_t reply_size = 0;
    // An empty buffer still reaches the listeners, as a null pointer with size 0; reply and
    // reply_size are fresh for each listener, and neither they nor the result are read.
    listener.function(listener.user_data, source, data.empty() ? nullptr : data.data(),
                      static_cast<uint32_t>(data.size()), &reply, &reply_size);
  }
}

}  // namespace framework
}  // namespace ks
