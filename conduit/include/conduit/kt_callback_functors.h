// The one callback convention of every conduit model.
//
// Everything that happens to an endpoint is reported through one callback
// with an event code:
//
//   0  a message (framed) or a chunk of bytes (unframed) arrived:
//      data/len are valid until the callback returns; valid is the parser's
//      check result (always true unframed)
//   1  a send finished: data is the user value given to Send, len 0;
//      error 0 or the failure
//   2  an incoming connection was established (accepted)
//   3  an outgoing connect finished: error 0, or the failure (10060 on
//      time-out); after a failure the identifier is no longer valid
//   4  the connection broke or the peer closed it (error 0 for an orderly
//      close, else the failure, or a stream error of the parser); the model
//      then disconnects it
//
// A callback is a plain function or an object of a class derived from one
// of the functor classes below. A model keeps its own copy of a functor
// (made with the copy constructor, which calls Copy), so the application's
// object may go away after the call that passed it. Callbacks run on the
// model's pool threads, never on the thread that called the model.
#ifndef CONDUIT_KT_CALLBACK_FUNCTORS_H_
#define CONDUIT_KT_CALLBACK_FUNCTORS_H_

#include "conduit/conduit_export.h"

// Event codes.
enum {
  kConduitEventData = 0,
  kConduitEventSent = 1,
  kConduitEventAccepted = 2,
  kConduitEventConnected = 3,
  kConduitEventClosed = 4,
};

typedef void (*SocketStreamCallback)(unsigned long id, long event, int error, const char* data,
                                     unsigned len, bool valid, void* user);
typedef void (*SocketDgramCallback)(unsigned long id, long event, int error, const char* address,
                                    int port, const char* data, unsigned len, bool valid,
                                    void* user);
typedef SocketStreamCallback PipeCallback;

// Each functor class holds an owns flag and a target of its own class.
// Derive from one, override operator() and Copy (return new Derived(*this)
// is fine). The base Copy throws std::logic_error "You must implement 'Copy'
// function"; a model given such a functor throws it from the call.
class CONDUIT_API SocketStreamCallbackFunctor {
 public:
  // owns = true, target = a Copy() of the source's target (or of the source).
  SocketStreamCallbackFunctor(const SocketStreamCallbackFunctor& other);
  SocketStreamCallbackFunctor& operator=(const SocketStreamCallbackFunctor& other);
  virtual ~SocketStreamCallbackFunctor();
  virtual SocketStreamCallbackFunctor* Copy() const;
  // Forwards to the target (does nothing without one).
  virtual void operator()(unsigned long id, long event, int error, const char* data, unsigned len,
                          bool valid, void* user);

 protected:
  // A non-owning wrapper around `target` (none by default).
  explicit SocketStreamCallbackFunctor(SocketStreamCallbackFunctor* target = nullptr);

 private:
  bool owns_;
  SocketStreamCallbackFunctor* target_;
};

class CONDUIT_API SocketDgramCallbackFunctor {
 public:
  SocketDgramCallbackFunctor(const SocketDgramCallbackFunctor& other);
  SocketDgramCallbackFunctor& operator=(const SocketDgramCallbackFunctor& other);
  virtual ~SocketDgramCallbackFunctor();
  virtual SocketDgramCallbackFunctor* Copy() const;
  virtual void operator()(unsigned long id, long event, int error, const char* address, int port,
                          const char* data, unsigned len, bool valid, void* user);

 protected:
  explicit SocketDgramCallbackFunctor(SocketDgramCallbackFunctor* target = nullptr);

 private:
  bool owns_;
  SocketDgramCallbackFunctor* target_;
};

class CONDUIT_API PipeCallbackFunctor {
 public:
  PipeCallbackFunctor(const PipeCallbackFunctor& other);
  PipeCallbackFunctor& operator=(const PipeCallbackFunctor& other);
  virtual ~PipeCallbackFunctor();
  virtual PipeCallbackFunctor* Copy() const;
  virtual void operator()(unsigned long id, long event, int error, const char* data, unsigned len,
                          bool valid, void* user);

 protected:
  explicit PipeCallbackFunctor(PipeCallbackFunctor* target = nullptr);

 private:
  bool owns_;
  PipeCallbackFunctor* target_;
};

#endif  // CONDUIT_KT_CALLBACK_FUNCTORS_H_
