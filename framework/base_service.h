// BaseService: one named messaging endpoint of this process — the server of
// a service that other processes connect to, or a client of one. Its
// address is the handle the exported messaging functions give out.
//
// The service turns its callers' requests into tasks on the framework's
// named threads, where its ServiceImpl and channel host live: connecting,
// sending and closing run on MAIN; listeners and status callbacks are kept
// and called on EVENT. Init and Shutdown wait for MAIN (Init without limit
// for a server, which only makes local pipes; at most a few seconds for a
// client); the other operations only post.
//
// Threads: any thread except MAIN itself may call Init and Shutdown (MAIN
// cannot wait for its own work); the others may be called from any thread.
// Tasks posted by one thread run in posting order on their target thread,
// so a SendAsync reaches MAIN before a Shutdown posted after it.
//
// Ownership: reference-counted (thread-safe); the last reference shuts the
// service down before anything of it is released.
#ifndef KS_FRAMEWORK_BASE_SERVICE_H_
#define KS_FRAMEWORK_BASE_SERVICE_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "base/ref_counted.h"
#include "framework/messaging_callbacks.h"
#include "ipc/message_buffer.h"

namespace ks {
namespace framework {

// How long a service's Init (client) and Shutdown wait for MAIN.
struct ServiceTimeouts {
  int64_t client_init_ms = 10000;
  int64_t shutdown_ms = 2000;
};

class BaseService : public base::RefCountedThreadSafe<BaseService> {
 public:
  // Mode bits; with both set the service is a server.
  enum Mode { kServerMode = 1, kClientMode = 2 };

  class ServiceImpl;

  explicit BaseService(int mode, ServiceTimeouts timeouts = ServiceTimeouts());

  // Opens the service `name`. True only when that finished in time and
  // worked; communication_id() is then this endpoint's id. An empty name,
  // an unsupported mode, a connection that fails and one that takes too
  // long all give false and leave the id at -1. Call once.
  bool Init(const std::string& name);
  // Closes the service, waiting for MAIN at most ServiceTimeouts::shutdown_ms.
  void Shutdown();

  // Adds a status callback, called with this service as its handle.
  void RegisterStatusCallback(ZAVAZ_StatusCallback callback, void* user_data);
  // Adds a listener, unless the same function with the same user data is
  // there already.
  void AddMessageCallback(ZAVAZ_Listener listener, void* user_data);
  // Removes every registration of `listener`, whatever its user data.
  void RemoveMessageCallback(ZAVAZ_Listener listener);
  // Posts sending `buffer` (shared, not copied) to `target`; true when MAIN
  // took the task.
  bool SendAsync(int32_t target, base::scoped_refptr<ipc::MessageBuffer> buffer);

  int mode() const { return mode_; }
  bool is_server() const { return (mode_ & kServerMode) != 0; }
  int32_t communication_id() const { return communication_id_.load(); }
  const std::string& name() const { return name_; }

 private:
  friend struct base::DefaultRefCountedThreadSafeTraits<BaseService>;
  ~BaseService();

  const int mode_;
  const ServiceTimeouts timeouts_;
  std::atomic<int32_t> communication_id_;
  std::string name_;
  const base::scoped_refptr<ServiceImpl> impl_;
};

}  // namespace framework
}  // namespace ks

#endif  // KS_FRAMEWORK_BASE_SERVICE_H_
