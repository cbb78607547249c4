// Pickle: the serialisation buffer under every message of the messaging
// framework; PickleIterator: reading it back.
//
// Layout (little-endian, binding for every peer): a header whose first
// field is the 32-bit payload size (the header itself not counted; a
// subclass may make the header longer, always a multiple of 4), then the
// payload. Each value written to the payload starts on a 4-byte boundary;
// after it the payload is padded with zero bytes up to the next multiple of
// 4, and the payload size counts that padding.
//
//   32-bit integer          4 bytes
//   16-bit integer          2 bytes + 2 bytes padding
//   64-bit integer          8 bytes
//   bool                    a 32-bit integer 1 or 0 (a reader looks at the
//                           first byte only)
//   std::string             32-bit byte count, the bytes, padding
//   std::wstring (UTF-16)   32-bit character count, 2 bytes each, padding
//   data block              32-bit byte count (not negative), bytes, padding
//
// A Pickle either owns a growable buffer (capacity a multiple of 64 bytes,
// 64 when fresh) or is a read-only view over bytes it does not own (a
// received message inside a read buffer): a view is never written, does not
// free the bytes, and must not outlive them. Copying always yields an
// owning Pickle with the same header and payload.
//
// Not thread-safe; a Pickle belongs to one thread at a time.
#ifndef KS_BASE_PICKLE_H_
#define KS_BASE_PICKLE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ks_export.h"

namespace ks {
namespace base {

class Pickle;

// A read position over a Pickle's payload. Every read checks that the value
// (for strings and blocks: the announced length) fits before the end of the
// payload; a failed read returns false and leaves the output unchanged.
// Negative lengths and lengths whose byte size overflows fail. A successful
// read advances by the value's size rounded up to 4 (never past the end).
// The Pickle must outlive the iterator.
class KS_BASE_API PickleIterator {
 public:
  PickleIterator() = default;
  explicit PickleIterator(const Pickle& pickle);

  bool ReadBool(bool* result);
  bool ReadInt(int* result);
  bool ReadUInt16(uint16_t* result);
  bool ReadUInt32(uint32_t* result);
  bool ReadInt64(int64_t* result);
  bool ReadUInt64(uint64_t* result);
  bool ReadString(std::string* result);
  bool ReadString16(std::wstring* result);
  // A data block: *data points into the Pickle, valid while it lives.
  bool ReadData(const char** data, int* length);
  // `length` raw bytes (no length prefix) plus padding.
  bool ReadBytes(const char** data, int length);
  bool SkipBytes(int length);

  // Bytes left before the end of the payload.
  size_t remaining() const { return static_cast<size_t>(end_ - ptr_); }

 private:
  // Pointer to `length` readable bytes, advancing past them and their
  // padding; null when they do not fit.
  const char* Advance(size_t length);
  // A 32-bit count (not negative) and then count * unit bytes, read as one:
  // the bytes with *count set, or null with nothing moved.
  const char* ReadCounted(size_t unit, int* count);
  template <class T>
  bool ReadPod(T* result);

  const char* ptr_ = nullptr;
  const char* end_ = nullptr;
};

class KS_BASE_API Pickle {
 public:
  // An empty, owning Pickle with the 4-byte base header.
  Pickle();
  // A read-only view over `data_len` bytes holding one whole Pickle. Its
  // header size is data_len minus the payload size; when that exceeds
  // data_len or is not a multiple of 4 the Pickle is invalid (no header;
  // every read fails).
  Pickle(const char* data, size_t data_len);
  Pickle(const Pickle& other);
  Pickle& operator=(const Pickle& other);
  Pickle(Pickle&& other) noexcept;
  Pickle& operator=(Pickle&& other) noexcept;
  virtual ~Pickle();

  bool is_valid() const { return header_ != nullptr; }
  bool is_read_only() const { return capacity_ == kCapacityReadOnly; }

  // The whole Pickle: header then payload.
  const char* data() const { return header_; }
  size_t size() const { return header_ ? header_size_ + payload_size() : 0; }
  size_t header_size() const { return header_size_; }
  size_t payload_size() const;
  const char* payload() const { return header_ ? header_ + header_size_ : nullptr; }
  const char* end_of_payload() const { return header_ ? payload() + payload_size() : nullptr; }
  // Bytes reserved for header and payload (0 for a view).
  size_t capacity() const { return is_read_only() ? 0 : capacity_; }

  // Each returns false when the buffer cannot grow (or the Pickle is a
  // view); the Pickle is then unchanged.
  bool WriteBool(bool value) { return WriteInt(value ? 1 : 0); }
  bool WriteInt(int value) { return WriteBytes(&value, sizeof(value)); }
  bool WriteUInt16(uint16_t value) { return WriteBytes(&value, sizeof(value)); }
  bool WriteUInt32(uint32_t value) { return WriteBytes(&value, sizeof(value)); }
  bool WriteInt64(int64_t value) { return WriteBytes(&value, sizeof(value)); }
  bool WriteUInt64(uint64_t value) { return WriteBytes(&value, sizeof(value)); }
  bool WriteString(const std::string& value);
  bool WriteString16(const std::wstring& value);
  // A data block; a negative length fails.
  bool WriteData(const char* data, int length);
  // `length` raw bytes (no length prefix) plus padding.
  bool WriteBytes(const void* data, size_t length);

 protected:
  // An empty, owning Pickle with a header of `header_size` bytes (a
  // multiple of 4, at least 4), zeroed except for the payload size.
  explicit Pickle(size_t header_size);

  // Header bytes for subclasses; only the owner of a writable Pickle may
  // write them.
  char* mutable_header() { return is_read_only() ? nullptr : header_; }
  const char* header() const { return header_; }
  // Reads a 32-bit header field at `offset` (0 when invalid).
  uint32_t header_field(size_t offset) const;
  void set_header_field(size_t offset, uint32_t value);

 private:
  static constexpr size_t kCapacityReadOnly = static_cast<size_t>(-1);

  // Room for `length` more payload bytes plus padding, zero-filled and
  // counted in the payload size; null when the buffer cannot grow.
  char* BeginWrite(size_t length);
  bool Resize(size_t new_capacity);
  bool WriteLengthPrefixed(uint32_t count, const void* data, size_t bytes);
  void set_payload_size(size_t size);

  char* header_ = nullptr;
  size_t header_size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_PICKLE_H_
