/*
 * Forwards a channel host's events and messages to its ServiceImpl on EVENT; once that object is
 * destroyed, the weak pointer yields null and both calls are dropped.
 */
#include "framework/service_message_delegate_impl.h"

namespace ks {
namespace framework {

void ServiceMessageDelegateImpl::OnChannelEvent(int code) {
  if (BaseService::ServiceImpl* service = service_.get()) service->OnChannelEvent(code);
}

void ServiceMessageDelegateImpl::OnMessage(int32_t source, base::scoped_refptr<ipc::MessageBuffer> buffer,
                                           int32_t tag) {
  if (BaseService::ServiceImpl* service = service_.get()) service->OnMessage(source, buffer, tag);
}

}  // namespace framework
}  // namespace ks
