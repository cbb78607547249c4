// MessageBuffer: the unit of application data the messaging framework
// carries (inside ChannelMsg_RoutingMessage).
//
// Reference-counted (thread-safe): one buffer may be shared by the sends to
// several services and clients. Its contents are not locked; fill it before
// sharing it and treat it as read-only afterwards.
//
// Encoding inside a message: the data as a data block (32-bit length, the
// bytes, padding), then the flag as a boolean, then the tag as a 32-bit
// integer. The framework always sends flag false and tag -1 (one-way), and
// never sends a buffer without data.
#ifndef KS_IPC_MESSAGE_BUFFER_H_
#define KS_IPC_MESSAGE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/pickle.h"
#include "base/ref_counted.h"

namespace ks {
namespace ipc {

class MessageBuffer : public base::RefCountedThreadSafe<MessageBuffer> {
 public:
  static constexpr int32_t kOneWayTag = -1;

  MessageBuffer() = default;
  // A copy of `size` bytes at `data`.
  MessageBuffer(const void* data, size_t size);

  std::vector<char>& data() { return data_; }
  const std::vector<char>& data() const { return data_; }
  bool empty() const { return data_.empty(); }
  bool flag() const { return flag_; }
  void set_flag(bool flag) { flag_ = flag; }
  int32_t tag() const { return tag_; }
  void set_tag(int32_t tag) { tag_ = tag; }

  // Appends the encoding to `pickle`; false when it cannot grow (the
  // message is then incomplete and must not be sent).
  bool WriteTo(base::Pickle* pickle) const;
  // Reads an encoded buffer; false (and this buffer unchanged) when any
  // part is missing or malformed.
  bool ReadFrom(base::PickleIterator* iter);

 private:
  friend struct base::DefaultRefCountedThreadSafeTraits<MessageBuffer>;
  ~MessageBuffer() = default;

  std::vector<char> data_;
  bool flag_ = false;
  int32_t tag_ = kOneWayTag;
};

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_MESSAGE_BUFFER_H_
