/*
 * Implements the engine behind the model: each public operation looks an identifier up in the
 * connection or listener registry under that registry's own lock, then calls the endpoint after
 * the lock is released. Connection objects come from a pool and are handed out in a shared_ptr
 * whose deleter returns them through ReturnConnection; listeners get a deleter that deletes them.
 * Both kinds are counted in live_objects_. The destructor shuts the listeners down, closes every
 * live connection, waits on all_released_ until that count reaches zero, and only then deletes the
 * pooled objects.
 */
#include "iocp_stream_engine.h"

#include "last_error.h"

namespace conduit {

IocpStreamEngine::IocpStreamEngine() {
  // Auto-reset event, set by ObjectReleased when the live count drops to zero; the destructor's
  // loop rechecks the count after each wake.
  all_released_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  Extensions();  // look the extension functions up once, now that Winsock runs
}

IocpStreamEngine::~IocpStreamEngine() {
  // Set first, so Listen and Connect called during teardown fail with WSAESHUTDOWN instead of
  // adding endpoints after the registries have been emptied.
  stopping_ = true;
  std::map<unsigned long, IocpSockAcceptor::Ptr> listeners;
  {
    KPGLockIt lock(listeners_lock_);
    listeners.swap(listeners_);
  }
  // Shutdown runs after listeners_lock_ is released, because the registry locks are leaf locks.
  for (auto& entry : listeners) entry.second->Shutdown();
  listeners.clear();

  std::vector<IocpSockStream::Ptr> connections;
  {
    KPGLockIt lock(live_lock_);
    // Only weak references are kept here, so objects whose last shared_ptr is already gone are
    // skipped. The locked copies are closed and dropped outside live_lock_, because dropping a
    // last reference runs ReturnConnection, which takes live_lock_.
    for (auto& entry : live_connections_) {
      IocpSockStream::Ptr connection = entry.second.lock();
      if (connection) connections.push_back(connection);
    }
  }
  for (const IocpSockStream::Ptr& connection : connections) connection->Close();
  connections.clear();

  // Posted operations complete (with 995) and drop their references; the
  // last one gives each object back.
  while (InterlockedCompareExchange(&live_objects_, 0, 0) != 0) {
    // Each wake is followed by a fresh check of the count, so one signal per drop to zero is
    // enough even if objects are released in bursts.
    WaitForSingleObject(all_released_, INFINITE);
  }
  // Only pooled objects are left to delete; every handed-out object came back through its deleter
  // before the count reached zero.
  for (IocpSockStream* connection : pool_) delete connection;
  CloseHandle(all_released_);
}

// ---- endpoints ----

IocpSockStream::Ptr IocpStreamEngine::TakeConnection(const StreamCallback& callback, void* user,
                                                     std::unique_ptr<KtSockStreamParser> parser) {
  IocpSockStream* connection = nullptr;
  {
    KPGLockIt lock(pool_lock_);
    if (!pool_.empty()) {
      connection = pool_.back();
      pool_.pop_back();
    }
  }
  // The most recently pooled object is reused; a new one is built only when the pool is empty.
  if (!connection) connection = new IocpSockStream(this);
  connection->Prepare(callback, user, std::move(parser));
  // Counted before the shared_ptr exists, so the ObjectReleased in ReturnConnection balances it.
  InterlockedIncrement(&live_objects_);
  IocpSockStream::Ptr handed_out(connection, ConnectionDeleter{this});
  KPGLockIt lock(live_lock_);
  // A weak reference, so this map never keeps an object alive; it only lets the destructor reach
  // connections that no registry holds.
  live_connections_[connection] = handed_out;
  return handed_out;
}

void IocpStreamEngine::ReturnConnection(IocpSockStream* connection) {
  {
    KPGLockIt lock(live_lock_);
    live_connections_.erase(connection);
  }
  connection->Release();
  {
    KPGLockIt lock(pool_lock_);
    // Past kMaxPooled (256) objects, the object is deleted instead. Setting connection to null
    // when it is pooled makes the delete after the lock a no-op.
    if (pool_.size() < kMaxPooled) {
      pool_.push_back(connection);
      connection = nullptr;
    }
  }
  delete connection;
  // Counted down only after the object is pooled or deleted, so the destructor cannot free the
  // pool while this object is still being placed in it.
  ObjectReleased();
}

void IocpStreamEngine::ListenerDeleter::operator()(IocpSockAcceptor* listener) const {
  delete listener;
  engine->ObjectReleased();
}

void IocpStreamEngine::ObjectReleased() {
  // Only the step to zero signals: with two live objects, the first release leaves 1 and sets
  // nothing.
  if (InterlockedDecrement(&live_objects_) == 0) SetEvent(all_released_);
}

void IocpStreamEngine::Register(const IocpSockStream::Ptr& connection) {
  KPGLockIt lock(connections_lock_);
  connections_[connection->Id()] = connection;
}

void IocpStreamEngine::Unregister(const IocpSockStream* connection) {
  // Declared before the lock guard, so it is destroyed after the guard; a final release that runs
  // ReturnConnection therefore never happens under connections_lock_.
  IocpSockStream::Ptr doomed;  // released after the lock
  KPGLockIt lock(connections_lock_);
  auto it = connections_.find(connection->Id());
  // The pointer check keeps an object from removing a newer entry registered under the same Id.
  if (it != connections_.end() && it->second.get() == connection) {
    doomed.swap(it->second);
    connections_.erase(it);
  }
}

IocpSockStream::Ptr IocpStreamEngine::FindConnection(unsigned long connection_id) {
  KPGLockIt lock(connections_lock_);
  auto it = connections_.find(connection_id);
  return it == connections_.end() ? IocpSockStream::Ptr() : it->second;
}

IocpSockAcceptor::Ptr IocpStreamEngine::FindListener(unsigned long listener_id) {
  KPGLockIt lock(listeners_lock_);
  auto it = listeners_.find(listener_id);
  return it == listeners_.end() ? IocpSockAcceptor::Ptr() : it->second;
}

// ---- operations ----

unsigned long IocpStreamEngine::Listen(const char* address, unsigned short port, const StreamCallback& callback,
                                       void* user, unsigned long pool_size, bool fixed_pool,
                                       unsigned long monitor_period_ms, const KtSockStreamParser& parser) {
  if (stopping_) return FailId(WSAESHUTDOWN);
  unsigned long local = 0;
  if (!ParseIPv4(address, &local)) return FailId(WSAEINVAL);
  std::unique_ptr<KtSockStreamParser> prototype = MakeParser(parser);
  // Counted before construction, because the ListenerDeleter calls ObjectReleased even when Open
  // fails and the only reference goes out of scope.
  InterlockedIncrement(&live_objects_);
  IocpSockAcceptor::Ptr listener(
      new IocpSockAcceptor(this, callback, user, std::move(prototype), pool_size, fixed_pool, monitor_period_ms),
      ListenerDeleter{this});
  int error = listener->Open(local, port);
  if (error) return FailId(error);
  {
    KPGLockIt lock(listeners_lock_);
    // Registered before Start, so a failed start can be undone through ShutdownListening.
    listeners_[listener->Id()] = listener;
  }
  error = listener->Start();
  if (error) {
    ShutdownListening(listener->Id());
    return FailId(error);
  }
  return listener->Id();
}

int IocpStreamEngine::ShutdownListening(unsigned long listener_id) {
  IocpSockAcceptor::Ptr listener;
  {
    KPGLockIt lock(listeners_lock_);
    auto it = listeners_.find(listener_id);
    if (it == listeners_.end()) return Fail(WSAENOTSOCK);
    listener.swap(it->second);
    listeners_.erase(it);
  }
  listener->Shutdown();
  return 0;
}

unsigned long IocpStreamEngine::Connect(const char* address, unsigned short port, const StreamCallback& callback,
                                        void* user, unsigned long timeout_ms, const char* local_address,
                                        unsigned short local_port, const KtSockStreamParser& parser) {
  if (stopping_) return FailId(WSAESHUTDOWN);
  unsigned long remote = 0;
  unsigned long local = 0;
  if (!ParseIPv4(address, &remote) || !ParseIPv4(local_address, &local)) return FailId(WSAEINVAL);
  IocpSockStream::Ptr connection = TakeConnection(callback, user, MakeParser(parser));
  // Registered first: a connect refused at once may complete (and close the
  // connection) before StartConnect returns.
  Register(connection);
  // Takes both the local address text, which selects a PortRanges entry, and its parsed value.
  const int error = connection->StartConnect(MakeSockaddr(remote, port), timeout_ms, local_address, local, local_port);
  if (error) {
    // An immediate failure closes the connection, and the caller gets kInvalidId with the error
    // stored by FailId.
    connection->Close();
    return FailId(error);
  }
  return connection->Id();
}

int IocpStreamEngine::Send(unsigned long connection_id, const char* data, unsigned len, void* user) {
  IocpSockStream::Ptr connection = FindConnection(connection_id);
  // Unknown identifiers, including listener identifiers, fail with WSAENOTSOCK.
  if (!connection) return Fail(WSAENOTSOCK);
  return connection->Send(data, len, user);
}

int IocpStreamEngine::Disconnect(unsigned long connection_id) {
  IocpSockStream::Ptr connection = FindConnection(connection_id);
  if (!connection) return Fail(WSAENOTSOCK);
  return connection->Disconnect();
}

int IocpStreamEngine::SpecConnectOutPortRange(unsigned short low, unsigned short high, const char* local_address) {
  unsigned long local = 0;
  // The range is stored only if the local address parses and Set accepts the bounds (low nonzero
  // and not above high).
  if (!ParseIPv4(local_address, &local) || !port_ranges_.Set(low, high, local_address)) return Fail(WSAEINVAL);
  return 0;
}

bool IocpStreamEngine::GetAddress(unsigned long connection_id, bool peer, KtOnlyReadINetAddress* address) {
  IocpSockStream::Ptr connection = FindConnection(connection_id);
  if (connection) return connection->GetAddress(peer, address);
  // A listener has a local address (the way to learn the port it got when
  // it was given port 0), but no peer.
  IocpSockAcceptor::Ptr listener = peer ? IocpSockAcceptor::Ptr() : FindListener(connection_id);
  if (listener) return listener->GetLocalAddress(address);
  Fail(WSAENOTSOCK);
  return false;
}

}  // namespace conduit
