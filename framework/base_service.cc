/*
 * Each public call wraps its work in a lambda and posts it to MAIN (opening, sending, closing) or
 * EVENT (status callbacks and listeners). Init and Shutdown post with PostWaitableTask and a
 * timeout, while the other calls return as soon as the task is posted. Every lambda copies impl_,
 * a reference-counted pointer, so a task that runs late still holds a live ServiceImpl.
 */
#include "framework/base_service.h"

#include <memory>

#include "base/chrome_thread.h"
#include "channel/communication_id.h"
#include "framework/service_impl.h"

namespace ks {
namespace framework {

using base::ChromeThread;
using base::scoped_refptr;

namespace {

// The operation name fills the Location's function, while __FILE__ and __LINE__ always point here
// and not at the caller.
base::Location Named(const char* operation) { return base::Location(operation, __FILE__, __LINE__); }

}  // namespace

BaseService::BaseService(int mode, ServiceTimeouts timeouts)
    : mode_(mode), timeouts_(timeouts), communication_id_(channel::kNoId), impl_(new ServiceImpl) {}

BaseService::~BaseService() { Shutdown(); }

bool BaseService::Init(const std::string& name) {
  if (name.empty()) return false;
  name_ = name;
  // The task may finish after this wait gave up; the result it writes then
  // lives on with the task.
  auto result = std::make_shared<ServiceImpl::InitResult>();
  // -1 makes a server's Init wait without limit; a client waits at most client_init_ms.
  const int64_t timeout = is_server() ? -1 : timeouts_.client_init_ms;
  const bool finished = ChromeThread::PostWaitableTask(
      ChromeThread::MAIN, Named("BaseService::Init"),
      [impl = impl_, mode = mode_, name, result] { impl->Initialize(mode, name, result.get()); }, timeout);
  // When the wait gave up, the result is not read, and communication_id_ keeps kNoId.
  if (!finished || !result->success) return false;
  communication_id_.store(result->communication_id);
  return true;
}

void BaseService::Shutdown() {
  // Also runs from the destructor; whether the wait finished is not checked.
  ChromeThread::PostWaitableTask(ChromeThread::MAIN, Named("BaseService::ServiceImpl::UnInit"),
                                 [impl = impl_] { impl->UnInit(); }, timeouts_.shutdown_ms);
}

void BaseService::RegisterStatusCallback(ZAVAZ_StatusCallback callback, void* user_data) {
  ChromeThread::PostTask(ChromeThread::EVENT, Named("BaseService::RegisterStatusCallback"),
                         [impl = impl_, callback, user_data, service = this] {
                           impl->AddStatusCallback(callback, user_data, service);
                         });
}

void BaseService::AddMessageCallback(ZAVAZ_Listener listener, void* user_data) {
  ChromeThread::PostTask(ChromeThread::EVENT, Named("BaseService::AddMessageCallback"),
                         [impl = impl_, listener, user_data] { impl->AddListener(listener, user_data); });
}

void BaseService::RemoveMessageCallback(ZAVAZ_Listener listener) {
  ChromeThread::PostTask(ChromeThread::EVENT, Named("BaseService::RemoveMessageCallback"),
                         [impl = impl_, listener] { impl->RemoveListener(listener); });
}

bool BaseService::SendAsync(int32_t target, scoped_refptr<ipc::MessageBuffer> buffer) {
  return ChromeThread::PostTask(ChromeThread::MAIN, Named("BaseService::SendAsync"),
                                [impl = impl_, target, buffer = std::move(buffer)] {
                                  impl->Send(target, buffer, ipc::MessageBuffer::kOneWayTag);
                                });
}

}  // namespace framework
}  // namespace ks
