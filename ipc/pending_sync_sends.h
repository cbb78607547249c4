// The synchronous requests a sender is waiting on. Internal to SyncChannel
// and SyncMessageFilter.
//
// Threads: the sending thread adds a request, waits on its done event and
// removes it; the IO thread completes it (reply, time-out, failure). All
// access is under one lock, so once Remove() has returned the IO thread
// never touches the request (or the caller's output variables) again.
#ifndef KS_IPC_PENDING_SYNC_SENDS_H_
#define KS_IPC_PENDING_SYNC_SENDS_H_

#include <memory>
#include <vector>

#include "base/lock.h"
#include "base/waitable_event.h"
#include "ipc/sync_message.h"

namespace ks {
namespace ipc {

// One waiting request; lives on the sender's stack.
struct PendingSyncMessage {
  explicit PendingSyncMessage(SyncMessage* request)
      : id(request->request_id()), deserializer(request->TakeReplyDeserializer()) {}

  const int id;
  std::unique_ptr<MessageReplyDeserializer> deserializer;
  base::WaitableEvent done;
  bool finished = false;  // guarded by the owning PendingSyncSends' lock
  bool result = false;    // likewise
};

class PendingSyncSends {
 public:
  enum class Match { kTopOnly, kAny };

  void Add(PendingSyncMessage* pending);
  // Removes the request; returns its result (false if never completed).
  bool Remove(PendingSyncMessage* pending);

  // IO thread. If `reply` answers a waiting request (the most recent one,
  // or any, as `match` says), reads its outputs, completes it and returns
  // true.
  bool DeliverReply(const Message& reply, Match match);
  // IO thread. Completes request `id` (or every request) with failure.
  void Fail(int id);
  void FailAll();

  // Sending thread: waits until `pending` completes or `shutdown` (may be
  // null) is signalled; then removes it and returns the result (false on
  // shutdown).
  bool WaitAndRemove(PendingSyncMessage* pending, base::WaitableEvent* shutdown);

 private:
  static void Complete(PendingSyncMessage* pending, bool result);

  base::Lock lock_;
  std::vector<PendingSyncMessage*> pending_;  // guarded by lock_; newest last
};

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_PENDING_SYNC_SENDS_H_
