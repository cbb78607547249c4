/*
 * Copies raw bytes into a MessageBuffer and moves it in and out of a Pickle in a fixed order:
 * data, then flag, then tag.
 */
#include "ipc/message_buffer.h"

#include <climits>

namespace ks {
namespace ipc {

MessageBuffer::MessageBuffer(const void* data, size_t size)
    : data_(static_cast<const char*>(data), static_cast<const char*>(data) + size) {}

bool MessageBuffer::WriteTo(base::Pickle* pickle) const {
  // WriteData takes an int length, so larger data is refused instead of being cut short by the
  // cast.
  if (data_.size() > static_cast<size_t>(INT_MAX)) return false;
  return pickle->WriteData(data_.data(), static_cast<int>(data_.size())) && pickle->WriteBool(flag_) &&
         pickle->WriteInt(tag_);
}

bool MessageBuffer::ReadFrom(base::PickleIterator* iter) {
  // Parsing runs on a copy of the iterator; the caller's iterator and this buffer change only
  // after all three fields have been read.
  base::PickleIterator probe = *iter;
  const char* bytes;
  int length;
  bool flag;
  int tag;
  if (!probe.ReadData(&bytes, &length) || !probe.ReadBool(&flag) || !probe.ReadInt(&tag)) return false;
  data_.assign(bytes, bytes + length);
  flag_ = flag;
  tag_ = tag;
  *iter = probe;
  return true;
}

}  // namespace ipc
}  // namespace ks
