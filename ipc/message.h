// Message: one framed unit on a channel's pipe, a Pickle with a 16-byte
// header. Byte layout (little-endian, binding for every peer):
//
//   offset 0   u32  payload size (header not counted)
//   offset 4   i32  routing id
//   offset 8   u32  type
//   offset 12  u32  flags
//   offset 16       payload (Pickle encoding, see base/pickle.h)
//
// A message on the wire is exactly 16 + payload size bytes; messages follow
// each other with no separator.
//
// Not thread-safe: a Message belongs to one thread at a time. Senders take
// ownership (std::unique_ptr) of the messages given to them.
#ifndef KS_IPC_MESSAGE_H_
#define KS_IPC_MESSAGE_H_

#include <cstddef>
#include <cstdint>

#include "base/pickle.h"

namespace ks {
namespace ipc {

using base::Pickle;
using base::PickleIterator;

// Routing id of the framework's control messages (every framework message
// and every synchronous request uses it).
constexpr int32_t kRoutingIdControl = 0x7FFFFFFF;
// Routing id of a message that is not routed (the hello message only).
constexpr int32_t kRoutingIdNone = -2;
// Type of the hello message each end sends first on a new connection.
constexpr uint32_t kHelloMessageType = 0xFFFF;
// Type of every reply to a synchronous request.
constexpr uint32_t kReplyMessageType = 0xFFFFFFF0;

class Message : public Pickle {
 public:
  enum PriorityValue : uint32_t { PRIORITY_LOW = 1, PRIORITY_NORMAL = 2, PRIORITY_HIGH = 3 };

  // Flag bits.
  static constexpr uint32_t kPriorityMask = 0x03;
  static constexpr uint32_t kSyncBit = 0x04;        // the sender blocks for a reply
  static constexpr uint32_t kReplyBit = 0x08;       // a reply to a synchronous request
  static constexpr uint32_t kReplyErrorBit = 0x10;  // the request could not be handled
  static constexpr uint32_t kUnblockBit = 0x20;     // set on every synchronous request

  static constexpr size_t kHeaderSize = 16;

  // Routing id 0, type 0, normal priority, empty payload.
  Message();
  Message(int32_t routing_id, uint32_t type, PriorityValue priority);
  // A read-only view over `data_len` received bytes holding one whole
  // message (see Pickle). Invalid unless the header is exactly 16 bytes.
  Message(const char* data, size_t data_len);
  Message(const Message&) = default;
  Message& operator=(const Message&) = default;
  Message(Message&&) noexcept = default;
  Message& operator=(Message&&) noexcept = default;
  ~Message() override = default;

  int32_t routing_id() const { return static_cast<int32_t>(header_field(4)); }
  void set_routing_id(int32_t id) { set_header_field(4, static_cast<uint32_t>(id)); }
  uint32_t type() const { return header_field(8); }
  uint32_t flags() const { return header_field(12); }
  PriorityValue priority() const { return static_cast<PriorityValue>(flags() & kPriorityMask); }

  bool is_sync() const { return (flags() & kSyncBit) != 0; }
  bool is_reply() const { return (flags() & kReplyBit) != 0; }
  bool is_reply_error() const { return (flags() & kReplyErrorBit) != 0; }
  bool should_unblock() const { return (flags() & kUnblockBit) != 0; }
  void set_sync() { set_flags(flags() | kSyncBit); }
  void set_reply() { set_flags(flags() | kReplyBit); }
  void set_reply_error() { set_flags(flags() | kReplyErrorBit); }
  void set_unblock(bool unblock) { set_flags(unblock ? flags() | kUnblockBit : flags() & ~kUnblockBit); }

  // The end of the whole message that starts at `range_start`, or null when
  // [range_start, range_end) does not hold all of it yet: fewer than 4 bytes
  // (the size is unknown), or fewer than 16 + payload size bytes.
  static const char* FindNext(const char* range_start, const char* range_end);

 private:
  void set_flags(uint32_t flags) { set_header_field(12, flags); }
};

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_MESSAGE_H_
