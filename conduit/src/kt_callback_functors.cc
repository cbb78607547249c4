// The three functor classes share one behaviour, written once as templates
// over the class.
//
// Copying: the copy constructor asks the source's target (or the source
// itself) for a Copy(). An application's Copy() is naturally written as
// `return new Derived(*this)`, and that copy constructor runs this base
// copy constructor again on the same source; without care this recursion
// never ends. While a Copy() of some object runs on this thread, a base copy
// of that same object is the base part of the copy being made: it becomes a
// plain, non-owning base, which is what a derived object needs.
#include "conduit/kt_callback_functors.h"

#include <stdexcept>

namespace {

thread_local const void* g_copying = nullptr;

const char kNoCopy[] = "You must implement 'Copy' function";

// Sets owns/target of `self` as a copy of `source`.
template <class F>
void CopyFrom(const F& source, bool source_owns, F* source_target, bool* owns, F** target) {
  const F* original = source_owns ? source_target : &source;
  if (!original || original == g_copying) {
    *owns = false;
    *target = nullptr;
    return;
  }
  const void* outer = g_copying;
  g_copying = original;
  F* copy;
  try {
    copy = original->Copy();
  } catch (...) {
    g_copying = outer;
    throw;
  }
  g_copying = outer;
  *owns = copy != nullptr;
  *target = copy;
}

}  // namespace

// One definition per class; the member names are the same in all three.
#define CONDUIT_DEFINE_FUNCTOR(Class, Params, Args)                                       \
  Class::Class(Class* target) : owns_(false), target_(target) {}                         \
  Class::Class(const Class& other) : owns_(false), target_(nullptr) {                    \
    CopyFrom(other, other.owns_, other.target_, &owns_, &target_);                       \
  }                                                                                       \
  Class& Class::operator=(const Class& other) {                                          \
    if (this == &other) return *this;                                                     \
    bool owns = false;                                                                    \
    Class* target = nullptr;                                                              \
    CopyFrom(other, other.owns_, other.target_, &owns, &target);                          \
    if (owns_) delete target_;                                                            \
    owns_ = owns;                                                                         \
    target_ = target;                                                                     \
    return *this;                                                                         \
  }                                                                                       \
  Class::~Class() {                                                                       \
    if (owns_) delete target_;                                                            \
  }                                                                                       \
  Class* Class::Copy() const { throw std::logic_error(kNoCopy); }                         \
  void Class::operator() Params {                                                         \
    if (target_) (*target_) Args;                                                         \
  }

CONDUIT_DEFINE_FUNCTOR(SocketStreamCallbackFunctor,
                       (unsigned long id, long event, int error, const char* data, unsigned len,
                        bool valid, void* user),
                       (id, event, error, data, len, valid, user))
CONDUIT_DEFINE_FUNCTOR(SocketDgramCallbackFunctor,
                       (unsigned long id, long event, int error, const char* address, int port,
                        const char* data, unsigned len, bool valid, void* user),
                       (id, event, error, address, port, data, len, valid, user))
CONDUIT_DEFINE_FUNCTOR(PipeCallbackFunctor,
                       (unsigned long id, long event, int error, const char* data, unsigned len,
                        bool valid, void* user),
                       (id, event, error, data, len, valid, user))
