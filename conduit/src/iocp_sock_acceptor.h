// IocpSockAcceptor: a listener of the completion-port model, with its pool
// of posted accepts and its monitor thread.
//
// Threads: Open/Shutdown run on the application's thread; PostBatch runs
// on a pool thread (the first batch) and on the monitor thread; Recycle and
// RemovePending on the pool's I/O threads (completions).
//
// Locks, in the order they may be taken: `batch_lock_` (every AcceptEx post
// and the closing of the listening socket happen under it, so no post can
// reach a closed socket), then a connection's own lock, then
// `pending_lock_` (the pending set and the closing flag; a leaf). The
// engine's pool lock is taken under `batch_lock_` when a batch takes
// connection objects.
//
// The pending set holds a reference to every connection with an accept
// posted, ordered by identifier, so trimming closes the oldest-allocated
// first.
#ifndef CONDUIT_SRC_IOCP_SOCK_ACCEPTOR_H_
#define CONDUIT_SRC_IOCP_SOCK_ACCEPTOR_H_

#include <winsock2.h>
#include <windows.h>

#include <map>
#include <memory>

#include "daru_sap.h"
#include "iocp_sock_stream.h"
#include "sync_objects.h"
#include "thread_base.h"

namespace conduit {

class IocpStreamEngine;
class IocpSockAcceptor;

// Watches the listening socket: posts a new batch when connections wait and
// no accept is posted, and trims the pool on each quiet period.
class AcceptMonitorThread : public CThreadBase {
 public:
  explicit AcceptMonitorThread(IocpSockAcceptor* listener) : listener_(listener) {}
  ~AcceptMonitorThread() override { Stop(); }

 private:
  void Run() override;
  IocpSockAcceptor* const listener_;
};

class IocpSockAcceptor : public DARUSockAcceptor, public boost::enable_shared_from_this<IocpSockAcceptor> {
 public:
  typedef boost::shared_ptr<IocpSockAcceptor> Ptr;

  // Batches never grow beyond this many accepts at once.
  static const unsigned long kMaxBatch = 1024;

  IocpSockAcceptor(IocpStreamEngine* engine, const StreamCallback& callback, void* user,
                   std::unique_ptr<KtSockStreamParser> prototype, unsigned long pool_size,
                   bool fixed_pool, unsigned long monitor_period_ms);
  ~IocpSockAcceptor() override;

  // Socket, bind, listen, completion binding; 0 or the error.
  int Open(unsigned long address, unsigned short port);
  // Starts the monitor and queues the first batch; 0 or the error.
  int Start();
  // Closing flag (once), monitor stopped, pending accepts and the listening
  // socket closed.
  void Shutdown();

  void PostBatch();
  // The pool is exhausted when no accept is posted while connections wait
  // in the listening socket's queue: post the next (doubled) batch. Checked
  // on FD_ACCEPT, when an accept completion empties the pending set (FD_ACCEPT
  // may have been signalled while accepts were still posted, and is not
  // signalled again for connections already queued) and on quiet periods.
  void RefillIfWaiting();
  // Puts a disconnected connection of this listener back into the pool;
  // false when the listener is closing or the accept cannot be posted.
  bool Recycle(const IocpSockStream::Ptr& connection);
  void RemovePending(unsigned long connection_id);
  // SO_UPDATE_ACCEPT_CONTEXT for a socket this listener accepted.
  bool UpdateAcceptContext(SOCKET accepted);
  bool GetLocalAddress(KtOnlyReadINetAddress* address);

  // For the monitor thread.
  SOCKET listen_socket() const { return sock_; }
  unsigned long monitor_period() const { return monitor_period_; }
  bool PendingEmpty();
  void OnQuietPeriod();

 private:
  static DWORD WINAPI FirstBatch(void* context);
  // Adds `connection` to the pending set and posts its accept (under
  // batch_lock_); false, with the connection closed, when that fails.
  bool Enlist(const IocpSockStream::Ptr& connection);
  bool PendingClosing();

  IocpStreamEngine* const engine_;
  const bool fixed_pool_;
  const unsigned long monitor_period_;
  const unsigned long base_pool_size_;

  CCriticalSectionObj batch_lock_;
  unsigned long batch_size_;
  bool posted_once_ = false;

  CCriticalSectionObj pending_lock_;
  bool closing_ = false;
  std::map<unsigned long, IocpSockStream::Ptr> pending_;

  AcceptMonitorThread monitor_;
};

}  // namespace conduit

#endif  // CONDUIT_SRC_IOCP_SOCK_ACCEPTOR_H_
