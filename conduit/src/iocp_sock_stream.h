// IocpSockStream: one TCP connection of the completion-port model.
//
// Threads: the public operations (Send, Disconnect, addresses) run on the
// application's threads; completions run on the system pool's I/O threads
// (BindIoCompletionCallback); the connect timer runs on the timer queue's
// thread. `lock_` guards the state, the socket handle, the send queue and
// the counters; it is never held while a callback runs or while waiting
// for the connect timer. Every I/O is posted under `lock_` after checking
// that the socket is still open, and Close() takes the handle away under
// it, so no post can reach a closed (and perhaps reused) handle.
//
// Ownership: the object is pooled by the engine and handed out inside a
// boost::shared_ptr whose deleter gives it back. The engine's registry, a
// listener's pending set and every posted operation hold references: an
// operation's record keeps one in its boost::any until its completion has
// run, so the object outlives all I/O posted on it. The connect timer holds
// one through its context, released by whoever deletes the timer.
//
// Life: idle -> accepting (AcceptEx posted) or connecting (ConnectEx
// posted) -> open -> disconnecting (DisconnectEx posted) -> back to
// accepting (a socket of a listener, once every operation has completed)
// or closed. At most one receive and one send are outstanding, so the
// parser and the send order need no further locking.
#ifndef CONDUIT_SRC_IOCP_SOCK_STREAM_H_
#define CONDUIT_SRC_IOCP_SOCK_STREAM_H_

#include <winsock2.h>
#include <windows.h>

#include <atomic>

#include <boost/any.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "conduit/kt_inet_address.h"
#include "daru_sap.h"
#include "sync_objects.h"

namespace conduit {

class IocpStreamEngine;

// An OVERLAPPED followed by what its completion needs.
struct IoRecord {
  enum Op { kAccept = 1, kConnect = 2, kReceive = 3, kSend = 4, kDisconnect = 5 };
  OVERLAPPED ov;
  long op;
  boost::any owner;  // the endpoint's shared_ptr while the operation is posted
};

class IocpSockStream : public DARUSockStream, public boost::enable_shared_from_this<IocpSockStream> {
 public:
  typedef boost::shared_ptr<IocpSockStream> Ptr;

  // Receives start with an 8 KiB buffer, so thousands of quiet connections
  // stay small; a receive that fills it shows a stream in full flow, and the
  // buffer grows to kLargeTransfer. A send moves up to kMaxSend bytes of
  // queued messages at once (a 64 KiB message and its 12 bytes of framing
  // in one call). Under Wine every transfer costs a round trip through the
  // wine server, and 8 KiB transfers cap a connection at a fraction of
  // what the loopback carries.
  static const unsigned kSmallTransfer = 8192;
  static const unsigned kLargeTransfer = 65536;
  static const unsigned kMaxSend = 256 * 1024;

  explicit IocpSockStream(IocpStreamEngine* engine);
  ~IocpSockStream() override;

  // From the pool: callback, user value and parser of the new endpoint.
  void Prepare(const StreamCallback& callback, void* user, std::unique_ptr<KtSockStreamParser> parser);
  // Back to the pool: closes what is left and drops the callback.
  void Release();

  // Creates the socket, binds it and posts ConnectEx; 0 or the error.
  int StartConnect(const sockaddr_in& remote, DWORD timeout_ms, const char* local_text,
                   unsigned long local_address, unsigned short local_port);
  // Posts AcceptEx on `listen_socket` for listener `listener_id` (creating
  // the socket first when it has none); 0 or the error.
  int PostAccept(SOCKET listen_socket, unsigned long listener_id);
  // Forgets the last connection before its socket accepts again.
  void ResetForReuse();

  int Send(const char* data, unsigned len, void* user);  // 0 or -1 (errno)
  int Disconnect();                                      // 0 or -1 (errno)
  // Closes the socket (once); queued sends are dropped, posted operations
  // complete with 995.
  void Close();
  bool GetAddress(bool peer, KtOnlyReadINetAddress* address);
  // False while the socket is connecting or accepting without a peer.
  bool HasPeer();

  static void CALLBACK OnIoComplete(DWORD status, DWORD bytes, OVERLAPPED* ov);

 private:
  enum State { kIdle, kAccepting, kConnecting, kOpen, kDisconnecting, kClosed };

  static void CALLBACK OnConnectTimer(void* context, BOOLEAN fired);
  static DWORD WINAPI RetrySends(void* context);

  int CreateSocket();
  // A recycled or pooled object gives a grown receive buffer back.
  void ShrinkReceiveBuffer();
  // Arms `rec` with a reference to this object (under lock_).
  void Arm(IoRecord* rec, long op);
  void Disarm(IoRecord* rec);

  void OnAccept(DWORD error);
  // Runs once, from the connect completion or the timer.
  void FinishConnect(DWORD error, bool from_timer);
  void CancelConnectTimer(bool from_timer);
  void PostReceive();
  void OnReceive(DWORD error, DWORD bytes);
  // The connection broke: event 4 with `error`, then disconnect.
  void Break(int error);
  int BeginDisconnect();
  void OnDisconnect(DWORD error);
  void FinishDisconnect();
  // A socket that still refuses to send after DisconnectEx(TF_REUSE_SOCKET)
  // would accept a connection it cannot answer: the object is recycled with
  // a new socket instead.
  void ReplaceSocketIfUnusable();
  // Called after each completion; finishes a disconnect once nothing is
  // outstanding any more.
  void IoDone();

  // Sending. `send_busy_` is held by whoever is posting or completing
  // sends, so sends go out, and their events 1 are raised, in queue order.
  void ContinueSends();
  void OnSend(DWORD error, DWORD bytes);
  void CompleteSends(std::vector<SendEntry>* entries, int error);

  IocpStreamEngine* const engine_;
  CCriticalSectionObj lock_;
  std::atomic<int> state_{kIdle};

  bool from_listener_ = false;  // accepted: recycled after a disconnect
  unsigned long listener_id_ = 0;
  bool nonblocking_ = false;

  HANDLE connect_timer_ = nullptr;
  Ptr* timer_context_ = nullptr;
  bool connect_finished_ = false;

  int outstanding_ = 0;  // posted operations not yet completed
  bool receive_posted_ = false;
  bool disconnect_done_ = false;
  bool disconnect_ok_ = false;

  SendQueue sends_;
  bool send_busy_ = false;
  bool send_posted_ = false;

  IoRecord receive_record_;  // accept, connect, then receive
  IoRecord send_record_;
  IoRecord disconnect_record_;
  char accept_addresses_[2 * (sizeof(sockaddr_in) + 16)];
  std::unique_ptr<char[]> receive_buffer_;
  unsigned receive_size_ = 0;
};

}  // namespace conduit

#endif  // CONDUIT_SRC_IOCP_SOCK_STREAM_H_
