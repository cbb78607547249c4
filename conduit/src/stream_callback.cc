#include "stream_callback.h"

#include <boost/shared_ptr.hpp>

namespace conduit {
namespace {

// boost::function copies its target; the functor copy is shared instead of
// copied again (its Copy() may be expensive, and it may keep state).
struct SharedStreamFunctor {
  boost::shared_ptr<SocketStreamCallbackFunctor> functor;
  void operator()(unsigned long id, long event, int error, const char* data, unsigned len,
                  bool valid, void* user) const {
    (*functor)(id, event, error, data, len, valid, user);
  }
};

}  // namespace

StreamCallback MakeStreamCallback(SocketStreamCallback callback) {
  StreamCallback result;
  if (callback) result = callback;
  return result;
}

StreamCallback MakeStreamCallback(const SocketStreamCallbackFunctor& callback) {
  SharedStreamFunctor shared;
  shared.functor.reset(new SocketStreamCallbackFunctor(callback));
  return StreamCallback(shared);
}

}  // namespace conduit
