// The per-connection queue of outgoing messages, shared by the stream and
// datagram models. An entry owns its bytes (the frame, or a copy of the
// unframed data) and remembers how much of it has been written.
//
// Not synchronised: the owning endpoint guards it with its lock.
#ifndef CONDUIT_SRC_SEND_QUEUE_H_
#define CONDUIT_SRC_SEND_QUEUE_H_

#include <winsock2.h>

#include <deque>
#include <memory>
#include <vector>

namespace conduit {

struct SendEntry {
  std::unique_ptr<char[]> buffer;
  unsigned sent = 0;
  unsigned total = 0;
  void* user = nullptr;  // handed back with event 1
};

class SendQueue {
 public:
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }

  void Push(SendEntry entry) { entries_.push_back(std::move(entry)); }

  // Describes the next write: the unsent bytes of the leading entries, at
  // most `max_bytes` in at most `max_buffers` pieces. Returns the count of
  // pieces (0 when the queue is empty).
  unsigned Gather(WSABUF* buffers, unsigned max_buffers, unsigned max_bytes) const;

  // Accounts `bytes` written from the front; entries finished by them move
  // to `finished`, in order.
  void Advance(unsigned bytes, std::vector<SendEntry>* finished);

  // Takes the front entry out (its write failed).
  SendEntry PopFront();

  // Drops every entry, or every entry but the front one when a write of it
  // is still outstanding.
  void Drop(bool keep_front);

 private:
  std::deque<SendEntry> entries_;
};

}  // namespace conduit

#endif  // CONDUIT_SRC_SEND_QUEUE_H_
