// BaseService::ServiceImpl: the part of a service that lives on the
// framework's named threads. Internal to the framework.
//
// Threads: initialisation, UnInit and sends run on MAIN, where the channel
// host is used; the listener and status callback lists are touched, and the
// callbacks called, on EVENT only, so they need no lock. Every change to
// them is a task of its own (registering always posts, even from EVENT), so
// a callback never sees the list it is called from change under it. The
// object is destroyed on EVENT (DeleteOnNamedThread), which is what lets
// its delegate there reach it through a weak pointer.
//
// Ownership: reference-counted (thread-safe); the BaseService and every
// task posted for it hold a reference. It owns its channel host until
// UnInit.
#ifndef KS_FRAMEWORK_SERVICE_IMPL_H_
#define KS_FRAMEWORK_SERVICE_IMPL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/chrome_thread.h"
#include "base/ref_counted.h"
#include "base/weak_ptr.h"
#include "channel/channel_host.h"
#include "channel/delete_on_named_thread.h"
#include "framework/base_service.h"
#include "framework/messaging_callbacks.h"

namespace ks {
namespace framework {

// The status a status callback gets for a host's channel event: 255 for
// events 1 and 2 (the connection is gone), 0 for anything else.
int32_t StatusForChannelEvent(int code);

class BaseService::ServiceImpl
    : public base::RefCountedThreadSafe<ServiceImpl,
                                        channel::DeleteOnNamedThread<ServiceImpl, base::ChromeThread::EVENT>> {
 public:
  // What initialisation reports. Shared with the waiting caller, which may
  // have given up by the time it is written.
  struct InitResult {
    int32_t communication_id = -1;
    bool success = false;
  };

  ServiceImpl() = default;

  // MAIN.
  void Initialize(int mode, const std::string& name, InitResult* result);
  void UnInit();
  void Send(int32_t target, base::scoped_refptr<ipc::MessageBuffer> buffer, int32_t tag);

  // EVENT.
  void AddStatusCallback(ZAVAZ_StatusCallback callback, void* user_data, BaseService* service);
  void AddListener(ZAVAZ_Listener listener, void* user_data);
  void RemoveListener(ZAVAZ_Listener listener);
  void OnChannelEvent(int code);
  void OnMessage(int32_t source, const base::scoped_refptr<ipc::MessageBuffer>& buffer, int32_t tag);

 private:
  friend struct channel::DeleteOnNamedThread<ServiceImpl, base::ChromeThread::EVENT>;
  ~ServiceImpl() = default;

  struct Listener {
    ZAVAZ_Listener function;
    void* user_data;
  };
  struct StatusCallback {
    ZAVAZ_StatusCallback function;
    void* user_data;
    BaseService* service;  // only handed to the callback, never used
  };

  base::scoped_refptr<channel::ChannelHost> host_;    // MAIN
  bool initialised_ = false;                          // MAIN
  std::vector<Listener> listeners_;                   // EVENT
  std::vector<StatusCallback> status_callbacks_;      // EVENT
  base::WeakPtrFactory<ServiceImpl> weak_factory_{this};
};

}  // namespace framework
}  // namespace ks

#endif  // KS_FRAMEWORK_SERVICE_IMPL_H_
