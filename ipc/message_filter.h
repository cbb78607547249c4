// MessageFilter: sees a ChannelProxy's traffic on the IO thread before the
// listener does.
//
// Filters are offered each received message in the order they were added;
// the first that reports it handled ends the dispatch, and unhandled
// messages go on to the listener's thread. Connection events reach every
// filter on the IO thread before the listener hears of them.
//
// Threads: every virtual below runs on the IO thread. Reference-counted
// (thread-safe); the channel proxy keeps a reference while the filter is
// added. The last Release calls OnDestruct, which deletes the filter; a
// filter that must die on a particular thread overrides it.
#ifndef KS_IPC_MESSAGE_FILTER_H_
#define KS_IPC_MESSAGE_FILTER_H_

#include <cstdint>

#include "base/ref_counted.h"
#include "ipc/message.h"

namespace ks {
namespace ipc {

class Channel;
class MessageFilter;

struct MessageFilterTraits {
  static void Destruct(const MessageFilter* filter);
};

class MessageFilter : public base::RefCountedThreadSafe<MessageFilter, MessageFilterTraits> {
 public:
  MessageFilter() = default;

  // Added to a channel; `channel` (not owned, IO thread only) sends
  // through the pipe until OnChannelClosing or OnChannelError.
  virtual void OnFilterAdded(Channel* channel) {}
  virtual void OnFilterRemoved() {}
  virtual void OnChannelConnected(int32_t peer_pid) {}
  // The channel failed; it is closed already.
  virtual void OnChannelError() {}
  // The channel is being closed by its owner.
  virtual void OnChannelClosing() {}
  // True when the filter handled the message (it then goes no further).
  virtual bool OnMessageReceived(const Message& message) { return false; }
  // Runs when the last reference goes.
  virtual void OnDestruct() const { delete this; }

 protected:
  friend struct MessageFilterTraits;
  virtual ~MessageFilter() = default;
};

inline void MessageFilterTraits::Destruct(const MessageFilter* filter) { filter->OnDestruct(); }

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_MESSAGE_FILTER_H_
