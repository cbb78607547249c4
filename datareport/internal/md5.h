// MD5 (RFC 1321), the digest behind the session id, the request key and
// both machine identifiers. The library carries its own copy so that it
// links against no other module of the platform.
#ifndef DATAREPORT_INTERNAL_MD5_H_
#define DATAREPORT_INTERNAL_MD5_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kpg {

// Incremental digest: Update any number of times, then Final once.
class Md5 {
 public:
  Md5();
  void Update(const void* data, size_t size);
  // Writes the 16 digest bytes; the object must not be used afterwards.
  void Final(uint8_t digest[16]);

 private:
  void Transform(const uint8_t block[64]);

  uint32_t state_[4];
  uint64_t length_ = 0;  // bytes hashed so far
  uint8_t buffer_[64];   // the unprocessed tail, length_ % 64 bytes
};

// The digest of `size` bytes as 32 lower-case hex digits.
std::string Md5Hex(const void* data, size_t size);
inline std::string Md5Hex(const std::string& bytes) { return Md5Hex(bytes.data(), bytes.size()); }

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_MD5_H_
