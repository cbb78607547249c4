// Inside a model a stream callback is one type-erased callable, whether the
// application gave a function pointer or a functor object.
#ifndef CONDUIT_SRC_STREAM_CALLBACK_H_
#define CONDUIT_SRC_STREAM_CALLBACK_H_

#include <boost/function.hpp>

#include "conduit/kt_callback_functors.h"

namespace conduit {

typedef boost::function<void(unsigned long, long, int, const char*, unsigned, bool, void*)>
    StreamCallback;

// An empty callback for a null pointer (events then go nowhere).
StreamCallback MakeStreamCallback(SocketStreamCallback callback);
// Keeps a copy of the functor made with its copy constructor; throws what
// the functor's Copy() throws.
StreamCallback MakeStreamCallback(const SocketStreamCallbackFunctor& callback);

}  // namespace conduit

#endif  // CONDUIT_SRC_STREAM_CALLBACK_H_
