// KtIocpSockStreamModel: TCP for many concurrent connections over I/O
// completion ports.
//
// A listener accepts with a self-adjusting pool of posted AcceptEx calls: it
// starts with `pool_size` of them, doubles the batch each time the pool runs
// dry and, unless the pool is fixed, trims the pending accepts back to
// `pool_size` every `monitor_period_ms` without a new connection (INFINITE:
// never). With `fixed_pool` one batch is posted, ever. Accepted sockets are
// not closed after a disconnect: they go back into their listener's pool.
//
// Everything that happens is reported through the callback (events in
// conduit/kt_callback_functors.h) on the system thread pool. Each connection
// has at most one receive and one send outstanding: its events 0 come one at
// a time and in stream order, and its events 1 in the order of the Send
// calls, each with that call's user value.
//
// Framing: pass KtSockStreamParser::DefaultParser() (or a parser made from
// it) for framed messages, KtSockStreamParser::EmptyParser() for raw bytes.
// A framed connection that receives a frame which can never be valid (see
// KtSockStreamParser::StreamError) gets event 4 with that error, delivers
// nothing from the frame and is disconnected.
//
// Failures return -1 (0xFFFFFFFF for identifiers) with the error in errno
// (DARULastError()). Addresses are dotted IPv4 text (null or "" = any);
// ports are in host order.
//
// The constructor throws std::runtime_error "Init socket system failed!"
// when Winsock cannot start; Listen and Connect throw std::logic_error "You
// must implement 'Copy' function" for a functor without Copy. The destructor
// closes every connection and listener and waits until all are released; do
// not destroy a model from inside its own callback.
#ifndef CONDUIT_KT_IOCP_SOCK_STREAM_MODEL_H_
#define CONDUIT_KT_IOCP_SOCK_STREAM_MODEL_H_

#include "conduit/conduit_export.h"
#include "conduit/kt_callback_functors.h"
#include "conduit/kt_inet_address.h"
#include "conduit/kt_sock_stream_parser.h"

namespace conduit {
class IocpStreamEngine;
}

class CONDUIT_API KtIocpSockStreamModel {
 public:
  KtIocpSockStreamModel();
  ~KtIocpSockStreamModel();
  KtIocpSockStreamModel(const KtIocpSockStreamModel&) = delete;
  KtIocpSockStreamModel& operator=(const KtIocpSockStreamModel&) = delete;

  // Listener identifier, or 0xFFFFFFFF.
  unsigned long Listen(const char* address, unsigned short port, SocketStreamCallback callback,
                       void* user, unsigned long pool_size, bool fixed_pool,
                       unsigned long monitor_period_ms, const KtSockStreamParser& parser);
  unsigned long Listen(const char* address, unsigned short port,
                       const SocketStreamCallbackFunctor& callback, void* user,
                       unsigned long pool_size, bool fixed_pool, unsigned long monitor_period_ms,
                       const KtSockStreamParser& parser);
  int ShutdownListening(unsigned long listener_id);

  // Starts a connect; the outcome arrives as event 3. The identifier may be
  // used at once: sends queued before the connect finishes go out after it.
  // A timeout of INFINITE arms no timer.
  unsigned long Connect(const char* address, unsigned short port, SocketStreamCallback callback,
                        void* user, unsigned long timeout_ms, const char* local_address,
                        unsigned short local_port, const KtSockStreamParser& parser);
  unsigned long Connect(const char* address, unsigned short port,
                        const SocketStreamCallbackFunctor& callback, void* user,
                        unsigned long timeout_ms, const char* local_address,
                        unsigned short local_port, const KtSockStreamParser& parser);

  // Queues one message (framed) or a copy of the bytes (unframed); 0 when
  // queued. A framed message longer than the parser's frame limit fails
  // with 10040 (WSAEMSGSIZE); a closing connection with 10058.
  int Send(unsigned long connection_id, const char* data, unsigned len, void* user);
  // Closes a connection from this side. No event 4 follows, and nothing
  // more is delivered from it.
  int Disconnect(unsigned long connection_id);

  // Outgoing connects without a local address or port bind to a port of
  // [low, high] (tried round-robin) for `local_address` (null = "0.0.0.0").
  int SpecConnectOutPortRange(unsigned short low, unsigned short high, const char* local_address);

  bool GetPeerAddress(unsigned long connection_id, KtOnlyReadINetAddress& address);
  // Also takes a listener identifier: the port a listener given port 0 got.
  bool GetLocalAddress(unsigned long connection_id, KtOnlyReadINetAddress& address);

 private:
  conduit::IocpStreamEngine* engine_;
};

#endif  // CONDUIT_KT_IOCP_SOCK_STREAM_MODEL_H_
