// MD5 message digest (RFC 1321), incremental.
//
// Internal to ks::base; KSCoder is the public face. MD5 is kept for the
// digests the platform's formats and peers expect, not for security.
#ifndef KS_BASE_MD5_H_
#define KS_BASE_MD5_H_

#include <cstddef>
#include <cstdint>

namespace ks {
namespace base {
namespace internal {

class Md5 {
 public:
  static constexpr size_t kDigestSize = 16;

  Md5();
  void Update(const void* data, size_t len);
  // Writes the digest; the object must not be updated afterwards.
  void Final(unsigned char digest[kDigestSize]);

 private:
  void Transform(const unsigned char block[64]);

  uint32_t state_[4];
  uint64_t bit_count_ = 0;
  unsigned char buffer_[64];  // the unprocessed tail, bit_count_/8 % 64 bytes
};

}  // namespace internal
}  // namespace base
}  // namespace ks

#endif  // KS_BASE_MD5_H_
