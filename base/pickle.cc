/*
 * Serializes values into a growable buffer whose header starts with a 32-bit payload size, and
 * reads them back with an iterator over the payload. Each value takes a multiple of 4 bytes,
 * zero-padded on write; strings and blobs are a 32-bit count followed by their units. A Pickle
 * over outside bytes is read-only and never writes or frees them. Failed reads return false or
 * null without moving the iterator.
 */
#include "base/pickle.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ks {
namespace base {

namespace {

constexpr size_t kAlignment = 4;
// Capacities are rounded up to multiples of this; a need of 100 bytes gets 128.
constexpr size_t kCapacityUnit = 64;
// Payload sizes must fit the 32-bit header field, and the whole Pickle a
// signed 32-bit size so every reader can index it.
constexpr size_t kMaxPickleSize = INT_MAX;

// AlignUp(5, 4) is 8; AlignUp(8, 4) stays 8.
size_t AlignUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

// --- PickleIterator -----------------------------------------------------

PickleIterator::PickleIterator(const Pickle& pickle)
    : ptr_(pickle.payload()), end_(pickle.end_of_payload()) {}

// Returns the start of the next length bytes and steps past them and their padding; a null
// position or too few bytes gives null without moving. With 6 bytes left, Advance(5) steps 6, not
// 8.
const char* PickleIterator::Advance(size_t length) {
  const size_t left = remaining();
  if (!ptr_ || length > left) return nullptr;
  const char* start = ptr_;
  const size_t padded = AlignUp(length, kAlignment);
  // The last value of a payload whose size is not a multiple of 4 has no
  // room for its padding; stop at the end.
  ptr_ += padded <= left ? padded : left;
  return start;
}

template <class T>
bool PickleIterator::ReadPod(T* result) {
  const char* p = Advance(sizeof(T));
  if (!p) return false;
  std::memcpy(result, p, sizeof(T));
  return true;
}

bool PickleIterator::ReadBool(bool* result) {
  const char* p = Advance(sizeof(int));
  if (!p) return false;
  *result = p[0] != 0;  // the first byte only, as every peer reads it
  return true;
}

bool PickleIterator::ReadInt(int* result) { return ReadPod(result); }
bool PickleIterator::ReadUInt16(uint16_t* result) { return ReadPod(result); }
bool PickleIterator::ReadUInt32(uint32_t* result) { return ReadPod(result); }
bool PickleIterator::ReadInt64(int64_t* result) { return ReadPod(result); }
bool PickleIterator::ReadUInt64(uint64_t* result) { return ReadPod(result); }

bool PickleIterator::ReadString(std::string* result) {
  const char* data;
  int length;
  if (!ReadData(&data, &length)) return false;
  result->assign(data, static_cast<size_t>(length));
  return true;
}

bool PickleIterator::ReadString16(std::wstring* result) {
  static_assert(sizeof(wchar_t) == 2, "16-bit characters");
  int count;
  const char* chars = ReadCounted(sizeof(wchar_t), &count);
  if (!chars) return false;
  result->resize(static_cast<size_t>(count));
  if (count) std::memcpy(&(*result)[0], chars, static_cast<size_t>(count) * sizeof(wchar_t));
  return true;
}

bool PickleIterator::ReadData(const char** data, int* length) {
  int n;
  const char* bytes = ReadCounted(1, &n);
  if (!bytes) return false;
  *data = bytes;
  *length = n;
  return true;
}

// Works on a copy and commits it only when the count and its units both read, so a failed read
// leaves the iterator in place; a negative count fails.
const char* PickleIterator::ReadCounted(size_t unit, int* count) {
  PickleIterator probe = *this;
  int n;
  if (!probe.ReadInt(&n) || n < 0) return nullptr;
  // n * unit may not overflow 32 bits.
  if (static_cast<uint32_t>(n) > UINT32_MAX / unit) return nullptr;
  const char* bytes = probe.Advance(static_cast<size_t>(n) * unit);
  if (!bytes) return nullptr;
  *count = n;
  *this = probe;
  return bytes;
}

bool PickleIterator::ReadBytes(const char** data, int length) {
  if (length < 0) return false;
  const char* bytes = Advance(static_cast<size_t>(length));
  if (!bytes) return false;
  *data = bytes;
  return true;
}

bool PickleIterator::SkipBytes(int length) {
  return length >= 0 && Advance(static_cast<size_t>(length)) != nullptr;
}

// --- Pickle -------------------------------------------------------------

Pickle::Pickle() : Pickle(sizeof(uint32_t)) {}

// The header is at least 4 bytes and a multiple of 4 (6 becomes 8); a failed first allocation
// aborts.
Pickle::Pickle(size_t header_size) : header_size_(AlignUp(header_size < 4 ? 4 : header_size, kAlignment)) {
  if (!Resize(AlignUp(header_size_, kCapacityUnit))) std::abort();
  std::memset(header_, 0, header_size_);
}

// Wraps caller-owned bytes: the leading field must not exceed data_len, and what remains as header
// must be at least 4 bytes and a multiple of 4. With data_len 20 and payload 12, the header is 8
// bytes.
Pickle::Pickle(const char* data, size_t data_len) : capacity_(kCapacityReadOnly) {
  if (!data || data_len < sizeof(uint32_t)) return;
  uint32_t payload;
  std::memcpy(&payload, data, sizeof(payload));
  if (payload > data_len) return;
  const size_t header_size = data_len - payload;
  if (header_size < sizeof(uint32_t) || header_size % kAlignment != 0) return;
  header_ = const_cast<char*>(data);  // never written: the Pickle is read-only
  header_size_ = header_size;
}

// A source without a buffer or a failed allocation gives a read-only Pickle with a zero header
// size, not a partial copy.
Pickle::Pickle(const Pickle& other) : header_size_(other.header_size_) {
  const size_t size = other.size();
  if (!other.header_ || !Resize(AlignUp(size, kCapacityUnit))) {
    header_size_ = 0;
    capacity_ = kCapacityReadOnly;
    return;
  }
  std::memcpy(header_, other.header_, size);
}

Pickle& Pickle::operator=(const Pickle& other) {
  if (this != &other) {
    // The swapping move leaves the old buffer in copy, which frees it when it goes out of scope.
    Pickle copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Pickle::Pickle(Pickle&& other) noexcept
    : header_(other.header_), header_size_(other.header_size_), capacity_(other.capacity_) {
  other.header_ = nullptr;
  other.header_size_ = 0;
  other.capacity_ = kCapacityReadOnly;
}

Pickle& Pickle::operator=(Pickle&& other) noexcept {
  std::swap(header_, other.header_);
  std::swap(header_size_, other.header_size_);
  std::swap(capacity_, other.capacity_);
  return *this;
}

Pickle::~Pickle() {
  if (!is_read_only()) std::free(header_);
}

size_t Pickle::payload_size() const { return header_field(0); }

uint32_t Pickle::header_field(size_t offset) const {
  if (!header_ || offset + sizeof(uint32_t) > header_size_) return 0;
  uint32_t value;
  std::memcpy(&value, header_ + offset, sizeof(value));
  return value;
}

void Pickle::set_header_field(size_t offset, uint32_t value) {
  if (is_read_only() || offset + sizeof(uint32_t) > header_size_) return;
  std::memcpy(header_ + offset, &value, sizeof(value));
}

void Pickle::set_payload_size(size_t size) { set_header_field(0, static_cast<uint32_t>(size)); }

bool Pickle::Resize(size_t new_capacity) {
  // A read-only Pickle does not own its bytes, so it starts a fresh allocation; on failure header_
  // and capacity_ stay unchanged.
  char* p = static_cast<char*>(std::realloc(is_read_only() ? nullptr : header_, new_capacity));
  if (!p) return false;
  header_ = p;
  capacity_ = new_capacity;
  return true;
}

// Reserves length bytes plus zeroed padding at the end and updates the payload size. With size 8
// and length 5, the new size is 16 and bytes 13 to 15 are zeroed. Growth doubles capacity when
// that suffices: size 60, capacity 64, length 10 needs 72 and gets 128.
char* Pickle::BeginWrite(size_t length) {
  if (is_read_only() || !header_) return nullptr;
  const size_t old_size = size();
  if (length > kMaxPickleSize - old_size) return nullptr;
  const size_t padded = AlignUp(length, kAlignment);
  const size_t new_size = old_size + padded;
  if (new_size > kMaxPickleSize) return nullptr;
  if (new_size > capacity_) {
    size_t wanted = capacity_ * 2 > new_size ? capacity_ * 2 : new_size;
    if (!Resize(AlignUp(wanted, kCapacityUnit))) return nullptr;
  }
  char* dest = header_ + old_size;
  std::memset(dest + length, 0, padded - length);
  set_payload_size(new_size - header_size_);
  return dest;
}

bool Pickle::WriteBytes(const void* data, size_t length) {
  char* dest = BeginWrite(length);
  if (!dest) return false;
  if (length) std::memcpy(dest, data, length);
  return true;
}

bool Pickle::WriteLengthPrefixed(uint32_t count, const void* data, size_t bytes) {
  // Room for the prefix and the bytes is made at once, so a failed write
  // leaves no dangling length behind.
  if (bytes > kMaxPickleSize - sizeof(uint32_t)) return false;
  char* dest = BeginWrite(sizeof(uint32_t) + bytes);
  if (!dest) return false;
  std::memcpy(dest, &count, sizeof(count));
  if (bytes) std::memcpy(dest + sizeof(count), data, bytes);
  return true;
}

bool Pickle::WriteString(const std::string& value) {
  // Longer strings could not be read back, since readers reject counts above INT_MAX.
  if (value.size() > kMaxPickleSize) return false;
  return WriteLengthPrefixed(static_cast<uint32_t>(value.size()), value.data(), value.size());
}

bool Pickle::WriteString16(const std::wstring& value) {
  if (value.size() > kMaxPickleSize / sizeof(wchar_t)) return false;
  return WriteLengthPrefixed(static_cast<uint32_t>(value.size()), value.data(),
                             value.size() * sizeof(wchar_t));
}

// A negative length fails instead of turning into a huge count.
bool Pickle::WriteData(const char* data, int length) {
  if (length < 0) return false;
  return WriteLengthPrefixed(static_cast<uint32_t>(length), data, static_cast<size_t>(length));
}

}  // namespace base
}  // namespace ks
