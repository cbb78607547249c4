/*
 * Works on the deque of entries from the front. Gather only reads: it turns each entry's unsent
 * tail into a scatter piece. Advance then credits the bytes actually written and moves finished
 * entries out. PopFront and Drop discard entries. The pieces point into entry buffers, so they
 * stay usable only while those entries remain queued.
 */
#include "send_queue.h"

#include <algorithm>

namespace conduit {

unsigned SendQueue::Gather(WSABUF* buffers, unsigned max_buffers, unsigned max_bytes) const {
  unsigned count = 0;
  unsigned bytes = 0;
  for (const SendEntry& e : entries_) {
    if (count == max_buffers || bytes == max_bytes) break;
    // Only the last piece can cut an entry short, because the next pass stops once bytes reaches
    // max_bytes. For example, unsent tails of 10 and 30 bytes with max_bytes 25 give pieces of 10
    // and 15.
    const unsigned take = std::min(e.total - e.sent, max_bytes - bytes);
    if (take == 0) continue;  // an empty unframed message has nothing to write
    buffers[count].buf = e.buffer.get() + e.sent;
    buffers[count].len = take;
    bytes += take;
    ++count;
  }
  return count;
}

void SendQueue::Advance(unsigned bytes, std::vector<SendEntry>* finished) {
  while (!entries_.empty()) {
    SendEntry& e = entries_.front();
    const unsigned take = std::min(e.total - e.sent, bytes);
    e.sent += take;
    bytes -= take;
    // A partial write stops here, and the front entry keeps its updated sent count for the next
    // Gather.
    if (e.sent < e.total) break;
    finished->push_back(std::move(e));
    entries_.pop_front();
  }
}

SendEntry SendQueue::PopFront() {
  SendEntry e = std::move(entries_.front());
  entries_.pop_front();
  return e;
}

void SendQueue::Drop(bool keep_front) {
  if (keep_front && !entries_.empty()) {
    entries_.erase(entries_.begin() + 1, entries_.end());
  } else {
    entries_.clear();
  }
}

}  // namespace conduit
