// SyncChannel: a ChannelProxy that can also send synchronous requests from
// the listener's thread, blocking that thread until the reply arrives.
//
// A synchronous request is sent like any message; the caller then waits
// until the reply has been read into its outputs (on the IO thread), the
// time limit passed, the channel failed or closed, or the shutdown event
// was signalled. The result is true only for a matching reply without the
// error flag whose values could all be read.
//
// Threads: as ChannelProxy (listener's thread). Only outgoing requests are
// supported; this system's peers never send synchronous requests to a
// client.
//
// The shutdown event is shared with the owner (and with SyncMessageFilters
// of the same channel): signalling it releases every waiting send and
// makes later synchronous sends fail at once.
#ifndef KS_IPC_SYNC_CHANNEL_H_
#define KS_IPC_SYNC_CHANNEL_H_

#include <memory>

#include "base/waitable_event.h"
#include "ipc/channel_proxy.h"

namespace ks {
namespace ipc {

class SyncChannel : public ChannelProxy {
 public:
  SyncChannel(Channel::Listener* listener, base::scoped_refptr<base::MessageLoopProxy> io_runner,
              std::shared_ptr<base::WaitableEvent> shutdown_event);
  ~SyncChannel() override;

  // SendWithTimeout(message, -1).
  bool Send(std::unique_ptr<Message> message) override;
  // A message that is not synchronous is sent as by ChannelProxy and true
  // returned without waiting. A synchronous one waits at most `timeout_ms`
  // (-1: no limit) for its reply; see above for the result. Never call it
  // on the IO thread (it returns false there).
  bool SendWithTimeout(std::unique_ptr<Message> message, int timeout_ms);

 private:
  class SyncContext;
  SyncContext* sync_context() const;

  std::shared_ptr<base::WaitableEvent> shutdown_event_;
};

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_SYNC_CHANNEL_H_
