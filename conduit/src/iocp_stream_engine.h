// IocpStreamEngine: what a KtIocpSockStreamModel owns. It keeps the
// registries that map identifiers to endpoints, the pool of released
// connection objects and the outgoing port ranges, and counts the endpoint
// objects that are alive so the destructor can wait for the last one.
//
// Threads: the model's operations run on the application's threads; the
// endpoints call back into the engine from the pool's threads. Each
// registry has its own lock; they are leaf locks (nothing else is taken
// and no callback runs while one is held).
#ifndef CONDUIT_SRC_IOCP_STREAM_ENGINE_H_
#define CONDUIT_SRC_IOCP_STREAM_ENGINE_H_

#include <winsock2.h>
#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "conduit/kt_inet_address.h"
#include "conduit/kt_sock_stream_parser.h"
#include "iocp_sock_acceptor.h"
#include "iocp_sock_stream.h"
#include "port_ranges.h"
#include "stream_callback.h"
#include "sync_objects.h"
#include "winsock_support.h"

#include <boost/weak_ptr.hpp>

namespace conduit {

class IocpStreamEngine {
 public:
  // Released connection objects kept for reuse, at most.
  static const size_t kMaxPooled = 256;

  IocpStreamEngine();  // throws "Init socket system failed!"
  ~IocpStreamEngine();
  IocpStreamEngine(const IocpStreamEngine&) = delete;
  IocpStreamEngine& operator=(const IocpStreamEngine&) = delete;

  unsigned long Listen(const char* address, unsigned short port, const StreamCallback& callback, void* user,
                       unsigned long pool_size, bool fixed_pool, unsigned long monitor_period_ms,
                       const KtSockStreamParser& parser);
  int ShutdownListening(unsigned long listener_id);
  unsigned long Connect(const char* address, unsigned short port, const StreamCallback& callback, void* user,
                        unsigned long timeout_ms, const char* local_address, unsigned short local_port,
                        const KtSockStreamParser& parser);
  int Send(unsigned long connection_id, const char* data, unsigned len, void* user);
  int Disconnect(unsigned long connection_id);
  int SpecConnectOutPortRange(unsigned short low, unsigned short high, const char* local_address);
  bool GetAddress(unsigned long connection_id, bool peer, KtOnlyReadINetAddress* address);

  // For the endpoints.
  IocpSockStream::Ptr TakeConnection(const StreamCallback& callback, void* user,
                                     std::unique_ptr<KtSockStreamParser> parser);
  void Register(const IocpSockStream::Ptr& connection);
  void Unregister(const IocpSockStream* connection);
  IocpSockAcceptor::Ptr FindListener(unsigned long listener_id);
  PortRanges& port_ranges() { return port_ranges_; }

 private:
  struct ConnectionDeleter {
    IocpStreamEngine* engine;
    void operator()(IocpSockStream* connection) const { engine->ReturnConnection(connection); }
  };
  struct ListenerDeleter {
    IocpStreamEngine* engine;
    void operator()(IocpSockAcceptor* listener) const;
  };

  IocpSockStream::Ptr FindConnection(unsigned long connection_id);
  void ReturnConnection(IocpSockStream* connection);
  void ObjectReleased();

  WinsockSession winsock_;  // first in, last out

  volatile bool stopping_ = false;

  CCriticalSectionObj connections_lock_;
  std::map<unsigned long, IocpSockStream::Ptr> connections_;

  CCriticalSectionObj listeners_lock_;
  std::map<unsigned long, IocpSockAcceptor::Ptr> listeners_;

  CCriticalSectionObj pool_lock_;
  std::vector<IocpSockStream*> pool_;

  // Every connection object handed out and not yet given back, whatever its
  // state (also those disconnecting, which no registry holds), so the
  // destructor can close each one.
  CCriticalSectionObj live_lock_;
  std::map<IocpSockStream*, boost::weak_ptr<IocpSockStream>> live_connections_;

  LONG live_objects_ = 0;
  HANDLE all_released_;

  PortRanges port_ranges_;
};

}  // namespace conduit

#endif  // CONDUIT_SRC_IOCP_STREAM_ENGINE_H_
