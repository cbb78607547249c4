// The internal endpoint classes. Every model's endpoints derive from one
// root, DARUSap, whose first virtual operation returns the identifier the
// application knows the endpoint by:
//
//   DARUSap
//     DARUSock                 a socket
//       DARUSockStream         a TCP connection (callback, framing)
//       DARUSockAcceptor       a TCP listener (callback and framing it hands
//                              to the connections it accepts)
//
// Datagram endpoints (DARUSockDgram, DARUSockCoDgram) and pipes (DARUPipe)
// belong under the same root; DARUSockStream's framing and event helpers
// and SendQueue are meant to be shared with the event-select model.
#ifndef CONDUIT_SRC_DARU_SAP_H_
#define CONDUIT_SRC_DARU_SAP_H_

#include <winsock2.h>

#include <memory>

#include "conduit/kt_sock_stream_parser.h"
#include "send_queue.h"
#include "stream_callback.h"

namespace conduit {

class DARUSap {
 public:
  // The identifier: the object's address, so unique among live endpoints;
  // never 0xFFFFFFFF.
  virtual unsigned long Id() const { return reinterpret_cast<unsigned long>(this); }
  virtual ~DARUSap() {}
};

class DARUSock : public DARUSap {
 public:
  SOCKET socket() const { return sock_; }

 protected:
  SOCKET sock_ = INVALID_SOCKET;
};

// A per-connection parser made from a prototype (CreateParser, then the
// prototype's flags), or null when the prototype frames nothing.
std::unique_ptr<KtSockStreamParser> MakeParser(const KtSockStreamParser& prototype);

class DARUSockStream : public DARUSock {
 public:
  // Raises an event on the connection's callback. Exceptions thrown by the
  // application's callback are dropped here: they cannot travel back
  // through the thread pool.
  void Raise(long event, int error, const char* data, unsigned len, bool valid);
  // Event 3 goes to the blocking connector's slot when it is set.
  void RaiseConnected(int error);

 protected:
  // Framed: feeds `n` received bytes to the parser and raises event 0 for
  // each message found, while `keep_going()` holds. Unframed: one event 0.
  // Returns 0, or the error that breaks the connection (a stream error of
  // the parser, or ERROR_NOT_ENOUGH_MEMORY when a frame cannot be held).
  template <class KeepGoing>
  int Deliver(char* data, unsigned n, KeepGoing keep_going);

  // Builds the queue entry for one Send: the parser's frame, or a copy of
  // the bytes. Returns 0 or the error (WSAEMSGSIZE above the frame limit).
  int MakeEntry(const char* data, unsigned len, void* user, SendEntry* entry);

  void SetUpStream(const StreamCallback& callback, void* user, std::unique_ptr<KtSockStreamParser> parser);
  void TearDownStream();

  StreamCallback callback_;
  void* user_ = nullptr;
  StreamCallback connect_callback_;  // blocking connector's slot
  std::unique_ptr<KtSockStreamParser> parser_;
};

class DARUSockAcceptor : public DARUSock {
 protected:
  DARUSockAcceptor(const StreamCallback& callback, void* user,
                   std::unique_ptr<KtSockStreamParser> prototype)
      : callback_(callback), user_(user), prototype_(std::move(prototype)) {}

  // What every accepted connection gets.
  StreamCallback callback_;
  void* user_;
  std::unique_ptr<KtSockStreamParser> prototype_;  // null: unframed
};

template <class KeepGoing>
int DARUSockStream::Deliver(char* data, unsigned n, KeepGoing keep_going) {
  if (!parser_) {
    Raise(0, 0, data, n, true);
    return 0;
  }
  try {
    parser_->Input(data, n);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  char* message;
  unsigned len;
  bool valid;
  while (keep_going() && parser_->Output(message, len, valid)) Raise(0, 0, message, len, valid);
  return parser_->StreamError();
}

}  // namespace conduit

#endif  // CONDUIT_SRC_DARU_SAP_H_
