// ServiceMessageDelegateImpl: the delegate a ServiceImpl registers with its
// channel host. It passes channel events and received data on to the
// service, which it reaches through a weak pointer: once the service is
// gone it does nothing. EVENT thread (where the service is destroyed).
#ifndef KS_FRAMEWORK_SERVICE_MESSAGE_DELEGATE_IMPL_H_
#define KS_FRAMEWORK_SERVICE_MESSAGE_DELEGATE_IMPL_H_

#include "base/weak_ptr.h"
#include "channel/channel_host.h"
#include "framework/service_impl.h"

namespace ks {
namespace framework {

class ServiceMessageDelegateImpl : public channel::ChannelHost::MessageDelegate {
 public:
  explicit ServiceMessageDelegateImpl(base::WeakPtr<BaseService::ServiceImpl> service)
      : service_(std::move(service)) {}

  void OnChannelEvent(int code) override;
  void OnMessage(int32_t source, base::scoped_refptr<ipc::MessageBuffer> buffer, int32_t tag) override;

 private:
  const base::WeakPtr<BaseService::ServiceImpl> service_;
};

}  // namespace framework
}  // namespace ks

#endif  // KS_FRAMEWORK_SERVICE_MESSAGE_DELEGATE_IMPL_H_
