#include "ipc/message.h"

#include <cstring>

namespace ks {
namespace ipc {

namespace {

// The bytes for the view constructor, or null when they do not hold a
// message with a 16-byte header (the view is then invalid).
const char* MessageBytesOrNull(const char* data, size_t data_len) {
  if (!data || data_len < Message::kHeaderSize) return nullptr;
  uint32_t payload;
  std::memcpy(&payload, data, sizeof(payload));
  return data_len - Message::kHeaderSize == payload ? data : nullptr;
}

}  // namespace

Message::Message() : Message(0, 0, PRIORITY_NORMAL) {}

Message::Message(int32_t routing_id, uint32_t type, PriorityValue priority) : Pickle(kHeaderSize) {
  set_routing_id(routing_id);
  set_header_field(8, type);
  set_flags(priority & kPriorityMask);
}

Message::Message(const char* data, size_t data_len) : Pickle(MessageBytesOrNull(data, data_len), data_len) {}

const char* Message::FindNext(const char* range_start, const char* range_end) {
  if (range_end < range_start) return nullptr;
  const size_t available = static_cast<size_t>(range_end - range_start);
  if (available < sizeof(uint32_t)) return nullptr;
  uint32_t payload;
  std::memcpy(&payload, range_start, sizeof(payload));
  // 16 + payload computed without overflow.
  if (payload > available || available - payload < kHeaderSize) return nullptr;
  return range_start + kHeaderSize + payload;
}

}  // namespace ipc
}  // namespace ks
