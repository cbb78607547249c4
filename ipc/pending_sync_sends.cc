/*
 * Keeps the waiting synchronous requests in one locked list. Completing a request sets finished
 * and result, then signals its event. Each caller of Complete first checks finished, so a request
 * is completed at most once.
 */
#include "ipc/pending_sync_sends.h"

#include <algorithm>

namespace ks {
namespace ipc {

void PendingSyncSends::Add(PendingSyncMessage* pending) {
  base::AutoLock hold(lock_);
  pending_.push_back(pending);
}

bool PendingSyncSends::Remove(PendingSyncMessage* pending) {
  base::AutoLock hold(lock_);
  pending_.erase(std::remove(pending_.begin(), pending_.end(), pending), pending_.end());
  // The entry is erased under the lock, so a later DeliverReply or Fail can no longer find it.
  return pending->finished && pending->result;
}

void PendingSyncSends::Complete(PendingSyncMessage* pending, bool result) {
  pending->finished = true;
  pending->result = result;
  pending->done.Signal();
}

bool PendingSyncSends::DeliverReply(const Message& reply, Match match) {
  if (!reply.is_reply()) return false;
  const int id = SyncMessage::GetMessageId(reply);
  base::AutoLock hold(lock_);
  if (pending_.empty()) return false;
  // kTopOnly looks only at the newest request. A reply whose id differs from it is not delivered,
  // even when an older request has that id.
  auto it = match == Match::kTopOnly ? pending_.end() - 1
                                     : std::find_if(pending_.begin(), pending_.end(),
                                                    [id](PendingSyncMessage* p) { return p->id == id; });
  if (it == pending_.end() || (*it)->id != id) return false;
  PendingSyncMessage* pending = *it;
  // A late reply to a request that already timed out is consumed unread.
  if (!pending->finished) {
    // With no deserializer, or one that cannot read the reply, the request completes with failure.
    Complete(pending, pending->deserializer && pending->deserializer->SerializeOutputParameters(reply));
  }
  return true;
}

void PendingSyncSends::Fail(int id) {
  base::AutoLock hold(lock_);
  for (PendingSyncMessage* pending : pending_) {
    // Every unfinished entry with this id is failed, not just the first.
    if (pending->id == id && !pending->finished) Complete(pending, false);
  }
}

void PendingSyncSends::FailAll() {
  base::AutoLock hold(lock_);
  for (PendingSyncMessage* pending : pending_) {
    if (!pending->finished) Complete(pending, false);
  }
}

bool PendingSyncSends::WaitAndRemove(PendingSyncMessage* pending, base::WaitableEvent* shutdown) {
  base::WaitableEvent* events[] = {&pending->done, shutdown};
  // Index 0 is the request's own event; when shutdown is null, only that event is waited on.
  const int which = base::WaitableEvent::WaitMany(events, shutdown ? 2 : 1, base::TimeDelta::FromMicroseconds(-1));
  const bool result = Remove(pending);
  // Both may be signalled; the reply (index 0) wins.
  return which == 0 && result;
}

}  // namespace ipc
}  // namespace ks
