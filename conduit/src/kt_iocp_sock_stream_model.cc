// The exported model forwards everything to its engine.
#include "conduit/kt_iocp_sock_stream_model.h"

#include "iocp_stream_engine.h"

using conduit::IocpStreamEngine;
using conduit::MakeStreamCallback;

// If the engine's constructor throws, the exception propagates out of this one and no model is
// made.
KtIocpSockStreamModel::KtIocpSockStreamModel() : engine_(new IocpStreamEngine()) {}

// Deleting the engine blocks until every connection and listener it handed out has been given
// back, because its destructor waits for the live count to reach zero.
KtIocpSockStreamModel::~KtIocpSockStreamModel() { delete engine_; }

unsigned long KtIocpSockStreamModel::Listen(const char* address, unsigned short port, SocketStreamCallback callback,
                                            void* user, unsigned long pool_size, bool fixed_pool,
                                            unsigned long monitor_period_ms, const KtSockStreamParser& parser) {
  // The two overloads differ only in the callback type wrapped by MakeStreamCallback; from there
  // both follow the same engine path.
  return engine_->Listen(address, port, MakeStreamCallback(callback), user, pool_size, fixed_pool,
                         monitor_period_ms, parser);
}

unsigned long KtIocpSockStreamModel::Listen(const char* address, unsigned short port,
                                            const SocketStreamCallbackFunctor& callback, void* user,
                                            unsigned long pool_size, bool fixed_pool,
                                            unsigned long monitor_period_ms, const KtSockStreamParser& parser) {
  return engine_->Listen(address, port, MakeStreamCallback(callback), user, pool_size, fixed_pool,
                         monitor_period_ms, parser);
}

// Returns 0, or -1 with WSAENOTSOCK stored when the identifier is not a registered listener.
int KtIocpSockStreamModel::ShutdownListening(unsigned long listener_id) {
  return engine_->ShutdownListening(listener_id);
}

unsigned long KtIocpSockStreamModel::Connect(const char* address, unsigned short port, SocketStreamCallback callback,
                                             void* user, unsigned long timeout_ms, const char* local_address,
                                             unsigned short local_port, const KtSockStreamParser& parser) {
  // Returns the new connection's identifier, or kInvalidId (0xFFFFFFFF) with the error stored when
  // the engine is stopping, an address fails to parse or the connect cannot start.
  return engine_->Connect(address, port, MakeStreamCallback(callback), user, timeout_ms, local_address, local_port,
                          parser);
}

unsigned long KtIocpSockStreamModel::Connect(const char* address, unsigned short port,
                                             const SocketStreamCallbackFunctor& callback, void* user,
                                             unsigned long timeout_ms, const char* local_address,
                                             unsigned short local_port, const KtSockStreamParser& parser) {
  return engine_->Connect(address, port, MakeStreamCallback(callback), user, timeout_ms, local_address, local_port,
                          parser);
}

int KtIocpSockStreamModel::Send(unsigned long connection_id, const char* data, unsigned len, void* user) {
  // An unknown identifier gives -1 with WSAENOTSOCK; otherwise the result is the connection's own
  // Send.
  return engine_->Send(connection_id, data, len, user);
}

int KtIocpSockStreamModel::Disconnect(unsigned long connection_id) { return engine_->Disconnect(connection_id); }

int KtIocpSockStreamModel::SpecConnectOutPortRange(unsigned short low, unsigned short high,
                                                   const char* local_address) {
  // Applies to later connects whose local address text matches; a null or empty text is stored
  // under 0.0.0.0.
  return engine_->SpecConnectOutPortRange(low, high, local_address);
}

bool KtIocpSockStreamModel::GetPeerAddress(unsigned long connection_id, KtOnlyReadINetAddress& address) {
  // Works only for a connection; a listener identifier yields false.
  return engine_->GetAddress(connection_id, true, &address);
}

bool KtIocpSockStreamModel::GetLocalAddress(unsigned long connection_id, KtOnlyReadINetAddress& address) {
  // Also accepts a listener identifier and gives the local address it is bound to.
  return engine_->GetAddress(connection_id, false, &address);
}
