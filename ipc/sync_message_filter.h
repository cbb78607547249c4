// SyncMessageFilter: lets threads other than a channel's listener thread
// send through it, synchronous requests included.
//
// Add it to a ChannelProxy (or SyncChannel); then Send from any thread but
// the IO thread: one-way messages are posted to the IO thread and written;
// a synchronous request blocks the caller until its reply was read, the
// channel failed or closed, or the shutdown event was signalled (no time
// limit otherwise). Messages sent before the filter reached the IO thread
// are kept and written, in order, once it has.
//
// Threads: Send from any thread except IO; the MessageFilter overrides run
// on IO. Reference-counted; shares the shutdown event with its owner.
#ifndef KS_IPC_SYNC_MESSAGE_FILTER_H_
#define KS_IPC_SYNC_MESSAGE_FILTER_H_

#include <memory>
#include <vector>

#include "base/lock.h"
#include "base/message_loop_proxy.h"
#include "base/waitable_event.h"
#include "ipc/message_filter.h"
#include "ipc/pending_sync_sends.h"
#include "ipc/sender.h"

namespace ks {
namespace ipc {

class SyncMessageFilter : public MessageFilter, public Sender {
 public:
  explicit SyncMessageFilter(std::shared_ptr<base::WaitableEvent> shutdown_event);

  bool Send(std::unique_ptr<Message> message) override;

  // MessageFilter (IO thread).
  void OnFilterAdded(Channel* channel) override;
  void OnChannelError() override;
  void OnChannelClosing() override;
  bool OnMessageReceived(const Message& message) override;

 private:
  ~SyncMessageFilter() override;

  // IO thread.
  void SendOnIOThread(std::unique_ptr<Message> message);

  const std::shared_ptr<base::WaitableEvent> shutdown_event_;
  Channel* channel_ = nullptr;  // IO thread; null once closed or failed
  PendingSyncSends pending_;

  base::Lock lock_;
  base::scoped_refptr<base::MessageLoopProxy> io_runner_;  // guarded by lock_; set when added
  std::vector<std::unique_ptr<Message>> queued_;          // guarded by lock_; sent before added
};

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_SYNC_MESSAGE_FILTER_H_
