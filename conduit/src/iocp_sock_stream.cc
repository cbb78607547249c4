/*
 * Drives one TCP connection of the completion-port model through AcceptEx or ConnectEx, WSARecv,
 * gathered WSASend and DisconnectEx, using three OVERLAPPED records. Each post arms its record
 * with a shared reference to the object and raises outstanding_. OnIoComplete takes that reference
 * back, dispatches on the record's op and then calls IoDone, which finishes a disconnect once the
 * last operation has drained. state_ runs from kIdle to kAccepting or kConnecting, then to kOpen,
 * kDisconnecting and kClosed. It goes back to kIdle when a listener recycles the object after a
 * successful DisconnectEx. lock_ guards state and the send queue, and application events are
 * raised outside it.
 */
#include "iocp_sock_stream.h"

#include <string.h>

#include "iocp_sock_acceptor.h"
#include "iocp_stream_engine.h"
#include "last_error.h"
#include "winsock_support.h"

namespace conduit {
namespace {

// The most buffers one gathered send describes.
const unsigned kMaxGather = 32;

}  // namespace

IocpSockStream::IocpSockStream(IocpStreamEngine* engine) : engine_(engine) {
  memset(&receive_record_.ov, 0, sizeof(OVERLAPPED));
  memset(&send_record_.ov, 0, sizeof(OVERLAPPED));
  memset(&disconnect_record_.ov, 0, sizeof(OVERLAPPED));
}

// Closes the socket, drops queued sends and clears the callbacks.
IocpSockStream::~IocpSockStream() { Release(); }

// Resets the flags for each use of an object taken from the engine. It must run before PostAccept
// or StartConnect.
void IocpSockStream::Prepare(const StreamCallback& callback, void* user,
                             std::unique_ptr<KtSockStreamParser> parser) {
  SetUpStream(callback, user, std::move(parser));
  state_ = kIdle;
  from_listener_ = false;
  listener_id_ = 0;
  nonblocking_ = false;
  connect_finished_ = false;
  outstanding_ = 0;
  disconnect_done_ = disconnect_ok_ = false;
  send_busy_ = send_posted_ = receive_posted_ = false;
}

void IocpSockStream::Release() {
  if (sock_ != INVALID_SOCKET) {
    closesocket(sock_);
    sock_ = INVALID_SOCKET;
  }
  sends_.Drop(false);
  TearDownStream();
  ShrinkReceiveBuffer();
}

// Only a grown buffer is freed; a small one is kept for the next use. After a growth to
// kLargeTransfer, the next PostReceive allocates kSmallTransfer again.
void IocpSockStream::ShrinkReceiveBuffer() {
  if (receive_size_ > kSmallTransfer) {
    receive_buffer_.reset();
    receive_size_ = 0;
  }
}

// Uses SO_REUSEADDR and binds the socket to the completion routine. If binding fails, the socket
// is closed so sock_ stays invalid.
int IocpSockStream::CreateSocket() {
  sock_ = CreateStreamSocket();
  if (sock_ == INVALID_SOCKET) return WSAGetLastError();
  BOOL on = TRUE;
  setsockopt(sock_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
  if (!BindIoCompletionCallback(reinterpret_cast<HANDLE>(sock_), &IocpSockStream::OnIoComplete, 0)) {
    const int error = static_cast<int>(GetLastError());
    closesocket(sock_);
    sock_ = INVALID_SOCKET;
    return error;
  }
  return 0;
}

// The reference keeps the object alive until the completion arrives. When a post fails at once, no
// completion comes, so Disarm must drop the reference.
void IocpSockStream::Arm(IoRecord* rec, long op) {
  memset(&rec->ov, 0, sizeof(OVERLAPPED));
  rec->op = op;
  rec->owner = shared_from_this();
}

void IocpSockStream::Disarm(IoRecord* rec) { rec->owner = boost::any(); }

void CALLBACK IocpSockStream::OnIoComplete(DWORD status, DWORD bytes, OVERLAPPED* ov) {
  IoRecord* rec = CONTAINING_RECORD(ov, IoRecord, ov);
  // Take the reference out of the record first: the handler may post the
  // next operation on the same record.
  Ptr self = boost::any_cast<Ptr>(rec->owner);
  rec->owner = boost::any();
  const DWORD error = CompletionError(status);
  switch (rec->op) {
    case IoRecord::kAccept: self->OnAccept(error); break;
    case IoRecord::kConnect: self->FinishConnect(error, false); break;
    case IoRecord::kReceive: self->OnReceive(error, bytes); break;
    case IoRecord::kSend: self->OnSend(error, bytes); break;
    case IoRecord::kDisconnect: self->OnDisconnect(error); break;
  }
  // IoDone runs after the handler, so an operation the handler posted is counted before this one
  // is subtracted, and the count cannot reach 0 between them.
  self->IoDone();
}

// FinishDisconnect runs once, after DisconnectEx has completed and nothing else is outstanding.
// For example, with a receive and the disconnect posted, the disconnect's completion takes the
// count from 2 to 1. The cancelled receive then takes it to 0 and finishes.
void IocpSockStream::IoDone() {
  bool finish = false;
  {
    KPGLockIt lock(lock_);
    --outstanding_;
    if (state_ == kDisconnecting && disconnect_done_ && outstanding_ == 0) {
      disconnect_done_ = false;
      finish = true;
    }
  }
  if (finish) FinishDisconnect();
}

// ---- accepting ----

int IocpSockStream::PostAccept(SOCKET listen_socket, unsigned long listener_id) {
  KPGLockIt lock(lock_);
  if (state_ == kClosed) return WSAENOTSOCK;
  // A socket kept after a disconnect with TF_REUSE_SOCKET is reused; otherwise a new one is made.
  if (sock_ == INVALID_SOCKET) {
    const int error = CreateSocket();
    if (error) return error;
  }
  from_listener_ = true;
  listener_id_ = listener_id;
  state_ = kAccepting;
  Arm(&receive_record_, IoRecord::kAccept);
  DWORD received = 0;
  // A receive length of 0 makes the accept complete as soon as a peer connects, without waiting
  // for data. Each address slot is 16 bytes larger than sockaddr_in, as AcceptEx requires.
  const DWORD address_size = sizeof(sockaddr_in) + 16;
  if (!Extensions().accept_ex(listen_socket, sock_, accept_addresses_, 0, address_size, address_size,
                              &received, &receive_record_.ov)) {
    const int error = WSAGetLastError();
    if (error != ERROR_IO_PENDING) {
      Disarm(&receive_record_);
      return error;
    }
  }
  ++outstanding_;
  return 0;
}

// Keeps the socket and the parser object, clears the parser's state and the queued sends, and
// returns to kIdle so PostAccept can arm again.
void IocpSockStream::ResetForReuse() {
  KPGLockIt lock(lock_);
  sends_.Drop(false);
  if (parser_) parser_->Clear();
  ShrinkReceiveBuffer();
  send_busy_ = send_posted_ = receive_posted_ = false;
  disconnect_done_ = disconnect_ok_ = false;
  state_ = kIdle;
}

void IocpSockStream::OnAccept(DWORD error) {
  boost::shared_ptr<IocpSockAcceptor> listener = engine_->FindListener(listener_id_);
  if (listener) {
    // Leaving the pending set can empty it while more clients wait, so the refill check follows at
    // once.
    listener->RemovePending(Id());
    listener->RefillIfWaiting();
  }
  bool accepted = false;
  if (error == 0 && listener) {
    KPGLockIt lock(lock_);
    // A Close during the accept sets kClosed, so a late success does not open the connection.
    // UpdateAcceptContext fails once the listener is closing.
    if (state_ == kAccepting && listener->UpdateAcceptContext(sock_)) {
      state_ = kOpen;
      accepted = true;
    }
  }
  if (!accepted) {
    Close();
    return;
  }
  // The connection is registered before event 2, so it is known to the engine when the application
  // hears of it.
  engine_->Register(shared_from_this());
  Raise(2, 0, nullptr, 0, true);
  PostReceive();
}

// ---- connecting ----

int IocpSockStream::StartConnect(const sockaddr_in& remote, DWORD timeout_ms, const char* local_text,
                                 unsigned long local_address, unsigned short local_port) {
  KPGLockIt lock(lock_);
  int error = CreateSocket();
  if (error) return error;
  // A local text or port given by the caller means a plain bind. Otherwise the port ranges may
  // bind the socket, and kNoRange falls back to binding local_address with port 0.
  const bool explicit_local = (local_text && *local_text) || local_port != 0;
  PortRanges::BindResult bound = PortRanges::kNoRange;
  if (!explicit_local) bound = engine_->port_ranges().Bind(sock_, local_text, local_address);
  if (bound == PortRanges::kFailed) return WSAGetLastError();
  if (bound == PortRanges::kNoRange) {
    sockaddr_in local = MakeSockaddr(local_address, local_port);
    if (bind(sock_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return WSAGetLastError();
  }
  // ConnectEx needs a bound socket, so this check comes after the bind.
  if (!Extensions().connect_ex) return WSAEOPNOTSUPP;
  state_ = kConnecting;
  Arm(&receive_record_, IoRecord::kConnect);
  if (!Extensions().connect_ex(sock_, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote), nullptr,
                               0, nullptr, &receive_record_.ov)) {
    error = WSAGetLastError();
    if (error != ERROR_IO_PENDING) {
      Disarm(&receive_record_);
      return error;
    }
  }
  ++outstanding_;
  if (timeout_ms != INFINITE) {
    // The completion cannot finish the connect before the timer is armed:
    // FinishConnect takes lock_, held here.
    timer_context_ = new Ptr(shared_from_this());
    // The context holds a reference until CancelConnectTimer deletes it.
    if (!CreateTimerQueueTimer(&connect_timer_, nullptr, &IocpSockStream::OnConnectTimer, timer_context_,
                               timeout_ms, 0, WT_EXECUTEONLYONCE)) {
      connect_timer_ = nullptr;  // the connect goes on without a time limit
      delete timer_context_;
      timer_context_ = nullptr;
    }
  }
  return 0;
}

void CALLBACK IocpSockStream::OnConnectTimer(void* context, BOOLEAN) {
  // The copy keeps the object alive through FinishConnect, even though that call deletes the
  // context.
  Ptr self = *static_cast<Ptr*>(context);
  // A socket that already has its peer completes through ConnectEx.
  if (!self->HasPeer()) self->FinishConnect(WSAETIMEDOUT, true);
}

// The handles are swapped out under the lock, so only one caller deletes them; later callers find
// null and return.
void IocpSockStream::CancelConnectTimer(bool from_timer) {
  HANDLE timer;
  Ptr* context;
  {
    KPGLockIt lock(lock_);
    timer = connect_timer_;
    context = timer_context_;
    connect_timer_ = nullptr;
    timer_context_ = nullptr;
  }
  if (!timer) return;
  // Inside the timer's own callback the deletion cannot wait for it; the
  // callback holds its own reference, so the context can go at once.
  // Elsewhere wait until a running callback has returned (lock_ is not held,
  // so it can finish) before dropping the context.
  DeleteTimerQueueTimer(nullptr, timer, from_timer ? nullptr : INVALID_HANDLE_VALUE);
  delete context;
}

bool IocpSockStream::HasPeer() {
  KPGLockIt lock(lock_);
  // Outside connecting and accepting, this answers true. Otherwise it asks ConnectTime, and -1
  // counts as no peer.
  if (state_ != kConnecting && state_ != kAccepting) return true;
  return ConnectTime(sock_) != -1;
}

void IocpSockStream::FinishConnect(DWORD error, bool from_timer) {
  {
    KPGLockIt lock(lock_);
    // Both the ConnectEx completion and the timer arrive here, and the first one wins. If the
    // timer fires first, it closes the socket, and the completion that follows returns at once.
    if (connect_finished_) return;
    connect_finished_ = true;
    // A success after the state has left kConnecting (a Close during the connect) is reported as
    // 995.
    if (state_ != kConnecting && error == 0) error = WSA_OPERATION_ABORTED;
    if (error == 0) {
      state_ = kOpen;
      // Hold the sends back until event 3 has been raised, so no event 1
      // comes before it.
      send_busy_ = true;
    }
  }
  CancelConnectTimer(from_timer);
  if (error != 0) {
    // The identifier is gone before the application hears of the failure.
    Close();
    RaiseConnected(static_cast<int>(error));
    return;
  }
  {
    KPGLockIt lock(lock_);
    // Without SO_UPDATE_CONNECT_CONTEXT, a socket connected by ConnectEx does not support calls
    // such as getpeername or shutdown.
    setsockopt(sock_, SOL_SOCKET, SO_UPDATE_CONNECT_CONTEXT, nullptr, 0);
  }
  RaiseConnected(0);
  // ContinueSends takes over the send_busy_ set above and clears it when the queue is empty.
  ContinueSends();  // sends queued while connecting
  PostReceive();
}

// ---- receiving ----

void IocpSockStream::PostReceive() {
  // Only an open connection posts. The socket is made non-blocking once, and the small buffer is
  // allocated on first use.
  int error = 0;
  {
    KPGLockIt lock(lock_);
    if (state_ != kOpen) return;
    if (!nonblocking_) {
      u_long on = 1;
      ioctlsocket(sock_, FIONBIO, &on);
      nonblocking_ = true;
    }
    if (!receive_buffer_) {
      receive_buffer_.reset(new char[kSmallTransfer]);
      receive_size_ = kSmallTransfer;
    }
    Arm(&receive_record_, IoRecord::kReceive);
    WSABUF buffer = {receive_size_, receive_buffer_.get()};
    DWORD flags = 0;
    if (WSARecv(sock_, &buffer, 1, nullptr, &flags, &receive_record_.ov, nullptr) != 0) {
      error = WSAGetLastError();
      if (error == WSA_IO_PENDING) error = 0;
    }
    if (error) {
      Disarm(&receive_record_);
    } else {
      ++outstanding_;
      receive_posted_ = true;
    }
  }
  // A connection that cannot receive is broken: say so instead of leaving
  // it silently deaf.
  if (error) Break(error);
}

void IocpSockStream::OnReceive(DWORD error, DWORD bytes) {
  {
    KPGLockIt lock(lock_);
    receive_posted_ = false;
  }
  // 995 means the receive was cancelled by OnDisconnect or a close, so nothing is raised.
  if (error == WSA_OPERATION_ABORTED || state_ != kOpen) return;
  // A read of 0 bytes is the peer's graceful close. It breaks the connection with event 4 and
  // error 0.
  if (error != 0 || bytes == 0) {
    Break(static_cast<int>(error));
    return;
  }
  // Replies sent from inside the callbacks of this receive (an echo, a
  // request answered at once) are held back until all its messages are
  // delivered, and then leave together in one gathered write.
  bool hold_sends;
  {
    KPGLockIt lock(lock_);
    // If no send owned the pipeline, this receive takes it. Sends queued by the callbacks wait
    // until Deliver has returned, and then they go out together.
    hold_sends = !send_busy_;
    send_busy_ = true;
  }
  // Delivery stops once the state leaves kOpen, for example when a callback disconnects.
  const int broken = Deliver(receive_buffer_.get(), bytes, [this] { return state_ == kOpen; });
  if (hold_sends) ContinueSends();
  if (broken) {
    Break(broken);
    return;
  }
  // A read that fills the small buffer switches to the large one for the next receive. The buffer
  // does not shrink here.
  if (bytes == receive_size_ && receive_size_ < kLargeTransfer) {
    receive_buffer_.reset(new char[kLargeTransfer]);
    receive_size_ = kLargeTransfer;
  }
  PostReceive();
}

void IocpSockStream::Break(int error) {
  {
    KPGLockIt lock(lock_);
    // Only the first break of an open connection raises event 4 and starts the disconnect.
    if (state_ != kOpen) return;
    state_ = kDisconnecting;
  }
  Raise(4, error, nullptr, 0, true);
  BeginDisconnect();
}

// ---- disconnecting ----

int IocpSockStream::Disconnect() {
  // The state is read and changed in one locked step, so only one caller begins the disconnect.
  int state;
  {
    KPGLockIt lock(lock_);
    state = state_;
    if (state == kOpen) state_ = kDisconnecting;
  }
  if (state == kConnecting) {
    Close();  // the connect then completes with 995 (event 3)
    return 0;
  }
  if (state != kOpen) return Fail(WSAENOTSOCK);
  return BeginDisconnect();
}

int IocpSockStream::BeginDisconnect() {
  // The connection is unregistered first, so the engine no longer finds it. If the state has
  // changed meanwhile, this returns 0 without doing anything.
  engine_->Unregister(this);
  int error = 0;
  {
    KPGLockIt lock(lock_);
    if (state_ != kDisconnecting) return 0;
    sends_.Drop(send_posted_);
    shutdown(sock_, SD_BOTH);
    if (!Extensions().disconnect_ex) {
      error = WSAEOPNOTSUPP;
    } else {
      Arm(&disconnect_record_, IoRecord::kDisconnect);
      // TF_REUSE_SOCKET lets a recycled connection post AcceptEx on the same socket.
      if (!Extensions().disconnect_ex(sock_, &disconnect_record_.ov, TF_REUSE_SOCKET, 0)) {
        error = WSAGetLastError();
        if (error == ERROR_IO_PENDING) error = 0;
      }
      if (error) {
        Disarm(&disconnect_record_);
      } else {
        ++outstanding_;
      }
    }
  }
  if (!error) return 0;
  // A failed DisconnectEx closes the connection instead of leaving it half shut.
  Close();
  return Fail(error);
}

void IocpSockStream::OnDisconnect(DWORD error) {
  // This only records the result. FinishDisconnect runs from IoDone once the count drains.
  KPGLockIt lock(lock_);
  disconnect_done_ = true;
  disconnect_ok_ = error == 0;
  // A receive that the disconnect did not end would keep the connection
  // from draining until the peer closes: cancel it (it completes with 995).
  if (receive_posted_ && sock_ != INVALID_SOCKET) {
    CancelIoEx(reinterpret_cast<HANDLE>(sock_), &receive_record_.ov);
  }
}

void IocpSockStream::FinishDisconnect() {
  // Only accepted connections whose DisconnectEx succeeded are recycled. If the listener is gone
  // or Recycle fails, Close runs, and it returns at once if Enlist has already closed the
  // connection.
  if (disconnect_ok_ && from_listener_) {
    boost::shared_ptr<IocpSockAcceptor> listener = engine_->FindListener(listener_id_);
    if (listener) {
      ReplaceSocketIfUnusable();
      if (listener->Recycle(shared_from_this())) return;
    }
  }
  Close();
}

void IocpSockStream::ReplaceSocketIfUnusable() {
  SOCKET stale = INVALID_SOCKET;
  {
    KPGLockIt lock(lock_);
    // Acts only while disconnecting, and only when SocketKeepsShutdown reports the socket.
    if (state_ != kDisconnecting || !SocketKeepsShutdown(sock_)) return;
    stale = sock_;
    sock_ = INVALID_SOCKET;  // PostAccept creates a fresh one
  }
  closesocket(stale);
}

void IocpSockStream::Close() {
  // The timer is cancelled before lock_ is taken, because the wait for a running timer callback
  // needs that callback to take lock_.
  CancelConnectTimer(false);
  SOCKET s;
  {
    KPGLockIt lock(lock_);
    // A repeated Close returns here. Closing the socket makes posted operations complete with 995.
    if (state_ == kClosed) return;
    state_ = kClosed;
    s = sock_;
    sock_ = INVALID_SOCKET;
    sends_.Drop(send_posted_);
  }
  if (s != INVALID_SOCKET) closesocket(s);
  engine_->Unregister(this);
}

bool IocpSockStream::GetAddress(bool peer, KtOnlyReadINetAddress* address) {
  sockaddr_in sa = {};
  int len = sizeof(sa);
  {
    KPGLockIt lock(lock_);
    // Reports false once the socket is gone, and the address is filled outside the lock.
    if (sock_ == INVALID_SOCKET) return false;
    const int r = peer ? getpeername(sock_, reinterpret_cast<sockaddr*>(&sa), &len)
                       : getsockname(sock_, reinterpret_cast<sockaddr*>(&sa), &len);
    if (r != 0) return false;
  }
  FillAddress(sa, address);
  return true;
}

// ---- sending ----

int IocpSockStream::Send(const char* data, unsigned len, void* user) {
  // The entry is built outside the lock, because it may allocate or call the parser.
  SendEntry entry;
  const int error = MakeEntry(data, len, user, &entry);
  if (error) return Fail(error);
  {
    KPGLockIt lock(lock_);
    const int state = state_;
    if (state != kOpen && state != kConnecting) return Fail(WSAESHUTDOWN);
    sends_.Push(std::move(entry));
    // A send queued while connecting goes out after FinishConnect. A busy pipeline picks this one
    // up itself.
    if (send_busy_ || state != kOpen) return 0;
    send_busy_ = true;
  }
  ContinueSends();
  return 0;
}

void IocpSockStream::ContinueSends() {
  // Runs only on the thread that owns send_busy_, and loops until a send is posted, the queue is
  // empty or the state leaves kOpen.
  for (;;) {
    std::vector<SendEntry> finished;
    int error = 0;
    {
      KPGLockIt lock(lock_);
      if (state_ != kOpen || sends_.empty()) {
        send_busy_ = false;
        return;
      }
      WSABUF buffers[kMaxGather];
      // Takes up to kMaxGather buffers and kMaxSend bytes from the front of the queue into one
      // write.
      const unsigned count = sends_.Gather(buffers, kMaxGather, kMaxSend);
      if (count == 0) {
        sends_.Advance(0, &finished);  // empty messages: nothing to write
      } else {
        Arm(&send_record_, IoRecord::kSend);
        if (WSASend(sock_, buffers, count, nullptr, 0, &send_record_.ov, nullptr) != 0) {
          error = WSAGetLastError();
          if (error == WSA_IO_PENDING) error = 0;
        }
        if (!error) {
          send_posted_ = true;
          ++outstanding_;
          // A posted send keeps the pipeline until its completion calls ContinueSends.
          return;  // send_busy_ stays with the posted send
        }
        Disarm(&send_record_);
        if (error == WSAEWOULDBLOCK) {
          // Try again from the pool rather than spinning here.
          Ptr* context = new Ptr(shared_from_this());
          // The queued retry owns the pipeline from here, so send_busy_ stays set.
          if (QueueUserWorkItem(&IocpSockStream::RetrySends, context, WT_EXECUTEINIOTHREAD)) return;
          delete context;
        }
        // Any other failure fails the front entry with that error, and the loop tries the next
        // one.
        finished.push_back(sends_.PopFront());
      }
    }
    CompleteSends(&finished, error);
  }
}

DWORD WINAPI IocpSockStream::RetrySends(void* context) {
  Ptr* self = static_cast<Ptr*>(context);
  (*self)->ContinueSends();
  delete self;
  return 0;
}

void IocpSockStream::OnSend(DWORD error, DWORD bytes) {
  std::vector<SendEntry> finished;
  {
    KPGLockIt lock(lock_);
    send_posted_ = false;
    if (error != 0) {
      // Only the front entry fails on an error. 995 also drops the rest, because the connection is
      // closing.
      if (!sends_.empty()) finished.push_back(sends_.PopFront());
      if (error == WSA_OPERATION_ABORTED) sends_.Drop(false);
    } else {
      // Advance moves the entries that the written bytes cover into finished.
      sends_.Advance(bytes, &finished);
    }
  }
  CompleteSends(&finished, static_cast<int>(error));
  ContinueSends();
}

void IocpSockStream::CompleteSends(std::vector<SendEntry>* entries, int error) {
  // Each entry raises event 1, with the Send's user value in place of the data and a length of 0.
  for (SendEntry& e : *entries) Raise(1, error, static_cast<const char*>(e.user), 0, true);
  entries->clear();
}

}  // namespace conduit
