/*
 * Runs a listener that keeps a pool of AcceptEx operations posted in advance, each on a connection
 * object taken from the engine, plus a monitor thread that reacts to FD_ACCEPT and to quiet
 * periods. Open creates, binds and listens on the socket and ties it to the completion routine.
 * Start then launches the monitor and queues the first batch on a pool thread. PostBatch enlists
 * up to batch_size_ connections and doubles the next batch, up to kMaxBatch. A connection stays in
 * pending_ until its accept completes, a quiet period trims it, or Shutdown closes it. Connections
 * that disconnect cleanly come back through Recycle.
 */
#include "iocp_sock_acceptor.h"

#include <vector>

#include "iocp_stream_engine.h"
#include "winsock_support.h"

namespace conduit {
namespace {

// The system's largest backlog. Where posted accepts take connections only
// from the kernel's accept queue (Wine), a short queue overflows under a
// burst and the dropped clients wait for their SYN retransmissions (1 s,
// 3 s, 7 s, ...) although accepts are posted.
const int kBacklog = SOMAXCONN;

// A period of 0 polls continuously; waiting 1 ms per round keeps that from
// occupying a whole processor.
DWORD WaitPeriod(unsigned long period) { return period == 0 ? 1 : period; }

}  // namespace

// Selects FD_ACCEPT on the listening socket with an event of its own, then waits on that event and
// the stop event, one period at a time.
void AcceptMonitorThread::Run() {
  const SOCKET s = listener_->listen_socket();
  WSAEVENT event = WSACreateEvent();
  const bool selected = event != WSA_INVALID_EVENT && WSAEventSelect(s, event, FD_ACCEPT) == 0;
  // SignalStarted is reached on both paths. If the select fails, the listener stays open but has
  // no monitor.
  SignalStarted();
  if (!selected) {
    if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
    return;
  }
  // The stop event sits at index 0, so only WAIT_OBJECT_0 + 1 means an accept was signalled.
  HANDLE waits[2] = {stop_event(), event};
  for (;;) {
    // The period is read again on every round.
    const DWORD r = WaitForMultipleObjects(2, waits, FALSE, WaitPeriod(listener_->monitor_period()));
    if (r == WAIT_OBJECT_0 + 1) {
      WSANETWORKEVENTS events = {};
      // WSAEnumNetworkEvents also resets the event. Only an FD_ACCEPT without an error leads to a
      // refill.
      if (WSAEnumNetworkEvents(s, event, &events) == 0 && (events.lNetworkEvents & FD_ACCEPT) &&
          events.iErrorCode[FD_ACCEPT_BIT] == 0) {
        listener_->RefillIfWaiting();
      }
    } else if (r == WAIT_TIMEOUT) {
      listener_->OnQuietPeriod();
    } else {
      // Any other result, including WAIT_FAILED, ends the loop.
      break;  // stop event, or the wait failed
    }
  }
  // The event is detached from the socket before it is closed.
  WSAEventSelect(s, event, 0);
  WSACloseEvent(event);
}

// The first batch is the pool size capped at kMaxBatch. For example, a pool of 100 gives 100 and a
// pool of 5000 gives 1024.
IocpSockAcceptor::IocpSockAcceptor(IocpStreamEngine* engine, const StreamCallback& callback, void* user,
                                   std::unique_ptr<KtSockStreamParser> prototype, unsigned long pool_size,
                                   bool fixed_pool, unsigned long monitor_period_ms)
    : DARUSockAcceptor(callback, user, std::move(prototype)),
      engine_(engine),
      fixed_pool_(fixed_pool),
      monitor_period_(monitor_period_ms),
      base_pool_size_(pool_size),
      batch_size_(pool_size < kMaxBatch ? pool_size : kMaxBatch),
      monitor_(this) {}

IocpSockAcceptor::~IocpSockAcceptor() {
  // The monitor reads the listening socket and posts batches, so it stops before the socket is
  // closed.
  monitor_.Stop();
  if (sock_ != INVALID_SOCKET) closesocket(sock_);
}

int IocpSockAcceptor::Open(unsigned long address, unsigned short port) {
  sock_ = CreateStreamSocket();
  if (sock_ == INVALID_SOCKET) return WSAGetLastError();
  sockaddr_in sa = MakeSockaddr(address, port);
  if (bind(sock_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || listen(sock_, kBacklog) != 0) {
    // On failure the socket stays in sock_, and the destructor closes it.
    return WSAGetLastError();
  }
  // AcceptEx completions are reported through the listening socket, so it is bound to the routine
  // the connections use. The OVERLAPPED inside each connection's record leads the completion to
  // that connection.
  if (!BindIoCompletionCallback(reinterpret_cast<HANDLE>(sock_), &IocpSockStream::OnIoComplete, 0)) {
    return static_cast<int>(GetLastError());
  }
  return 0;
}

int IocpSockAcceptor::Start() {
  if (!monitor_.Start()) return static_cast<int>(GetLastError());
  // The heap-held reference keeps the acceptor alive until FirstBatch runs. shared_from_this
  // requires the acceptor to be owned by a shared pointer already.
  Ptr* context = new Ptr(shared_from_this());
  if (!QueueUserWorkItem(&IocpSockAcceptor::FirstBatch, context, WT_EXECUTEINIOTHREAD)) {
    delete context;
    return static_cast<int>(GetLastError());
  }
  return 0;
}

DWORD WINAPI IocpSockAcceptor::FirstBatch(void* context) {
  Ptr* self = static_cast<Ptr*>(context);
  (*self)->PostBatch();
  delete self;
  return 0;
}

// closing_ is set once under pending_lock_, and the pending set is moved out so the connections
// are closed without holding that lock.
void IocpSockAcceptor::Shutdown() {
  std::map<unsigned long, IocpSockStream::Ptr> pending;
  {
    KPGLockIt lock(pending_lock_);
    if (closing_) return;
    closing_ = true;
    pending.swap(pending_);
  }
  // The monitor calls PostBatch and RefillIfWaiting, so it stops first. Closing the socket under
  // batch_lock_ then keeps any post that is still running from reaching a closed socket.
  monitor_.Stop();
  {
    KPGLockIt lock(batch_lock_);
    closesocket(sock_);
    sock_ = INVALID_SOCKET;
  }
  // Closing a connection closes its socket, so its posted accept completes and its handler finds
  // the listener closing.
  for (auto& entry : pending) entry.second->Close();
}

// The whole batch is posted under batch_lock_. With a fixed pool, only the first call posts; later
// refills do nothing. The batch doubles only after a full round. For example, 100 becomes 200,
// then 400, 800, and stays at 1024. An early return keeps the current size.
void IocpSockAcceptor::PostBatch() {
  KPGLockIt lock(batch_lock_);
  if (fixed_pool_ && posted_once_) return;
  posted_once_ = true;
  for (unsigned long i = 0; i < batch_size_; ++i) {
    if (PendingClosing()) return;
    IocpSockStream::Ptr connection =
        engine_->TakeConnection(callback_, user_, prototype_ ? MakeParser(*prototype_) : nullptr);
    if (!connection || !Enlist(connection)) return;
  }
  batch_size_ = batch_size_ * 2 < kMaxBatch ? batch_size_ * 2 : kMaxBatch;
}

// The connection enters pending_ before its accept is posted, so a completion that runs at once
// still finds the entry to remove.
bool IocpSockAcceptor::Enlist(const IocpSockStream::Ptr& connection) {
  {
    KPGLockIt lock(pending_lock_);
    if (closing_) return false;
    pending_[connection->Id()] = connection;
  }
  // Callers hold batch_lock_, so sock_ cannot be closed between this check and the post.
  if (sock_ != INVALID_SOCKET && connection->PostAccept(sock_, Id()) == 0) return true;
  RemovePending(connection->Id());
  connection->Close();
  return false;
}

bool IocpSockAcceptor::Recycle(const IocpSockStream::Ptr& connection) {
  // The connection is reset before batch_lock_ is taken, then enlisted the same way PostBatch
  // does. Recycling does not check fixed_pool_.
  connection->ResetForReuse();
  KPGLockIt lock(batch_lock_);
  return Enlist(connection);
}

bool IocpSockAcceptor::PendingClosing() {
  KPGLockIt lock(pending_lock_);
  return closing_;
}

void IocpSockAcceptor::RemovePending(unsigned long connection_id) {
  KPGLockIt lock(pending_lock_);
  pending_.erase(connection_id);
}

bool IocpSockAcceptor::PendingEmpty() {
  KPGLockIt lock(pending_lock_);
  return pending_.empty();
}

bool IocpSockAcceptor::GetLocalAddress(KtOnlyReadINetAddress* address) {
  sockaddr_in sa = {};
  int len = sizeof(sa);
  {
    // The lock keeps Shutdown from closing the socket between the check and getsockname.
    KPGLockIt lock(batch_lock_);
    if (sock_ == INVALID_SOCKET || getsockname(sock_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return false;
  }
  FillAddress(sa, address);
  return true;
}

bool IocpSockAcceptor::UpdateAcceptContext(SOCKET accepted) {
  // Under pending_lock_: Shutdown sets closing_ under it before it closes
  // the listening socket, so the socket is open while this holds the lock.
  KPGLockIt lock(pending_lock_);
  if (closing_) return false;
  return setsockopt(accepted, SOL_SOCKET, SO_UPDATE_ACCEPT_CONTEXT, reinterpret_cast<const char*>(&sock_),
                    sizeof(sock_)) == 0;
}

// Only for pools that are not fixed. The next burst starts doubling again from the base size.
void IocpSockAcceptor::OnQuietPeriod() {
  if (fixed_pool_) return;
  {
    KPGLockIt lock(batch_lock_);
    batch_size_ = base_pool_size_ < kMaxBatch ? base_pool_size_ : kMaxBatch;
  }
  // Trim the pending accepts back to the base size, lowest identifier first;
  // a socket whose peer has already arrived is left to its completion.
  std::vector<IocpSockStream::Ptr> excess;
  {
    KPGLockIt lock(pending_lock_);
    // std::map keeps the lowest identifiers at begin(). For example, with a base of 10 and 15
    // pending, five are removed. A removed connection that already has a peer stays open, and its
    // completion still runs.
    while (pending_.size() > base_pool_size_) {
      excess.push_back(pending_.begin()->second);
      pending_.erase(pending_.begin());
    }
  }
  for (const IocpSockStream::Ptr& connection : excess) {
    if (!connection->HasPeer()) connection->Close();
  }
  // Trimming can leave the set empty while clients queue, so check again.
  RefillIfWaiting();
}

// Acts only when no accept is posted. A zero-timeout select on the listening socket reports it
// readable when a connection waits in its queue.
void IocpSockAcceptor::RefillIfWaiting() {
  if (!PendingEmpty()) return;
  {
    KPGLockIt lock(batch_lock_);
    if (sock_ == INVALID_SOCKET) return;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(sock_, &readable);
    timeval now = {0, 0};
    // select on Windows ignores its first argument. A result of 1 means the one socket in the set
    // is readable.
    if (select(0, &readable, nullptr, nullptr, &now) != 1) return;
  }
  // PostBatch is called after batch_lock_ is released, and it takes the lock itself.
  PostBatch();
}

}  // namespace conduit
