// DES (FIPS 46-3) and three-key Triple-DES (EDE, NIST SP 800-67) in ECB
// mode over whole 8-byte blocks.
//
// Internal to ks::base; KSCoder's Des3Encode/Des3Decode are the public face.
// A key schedule is a plain value: each call builds its own, so nothing is
// shared between threads.
#ifndef KS_BASE_DES_H_
#define KS_BASE_DES_H_

#include <cstddef>
#include <cstdint>

namespace ks {
namespace base {
namespace internal {

// The 16 round keys of one DES key. Each 48-bit round key is kept as two
// words of four 6-bit S-box inputs, laid out to be XORed straight onto the
// rotated right half (see des.cc).
struct DesKeySchedule {
  uint32_t round_keys[16][2];
};

// Builds the schedule of an 8-byte DES key; the parity bits are ignored.
void DesExpandKey(const unsigned char key[8], DesKeySchedule* schedule);

class TripleDes {
 public:
  // K1 = key24[0..7], K2 = key24[8..15], K3 = key24[16..23].
  explicit TripleDes(const unsigned char key24[24]);

  // In place, `blocks` 8-byte blocks. Encrypt is E(K1), D(K2), E(K3) on
  // each block; decrypt is D(K3), E(K2), D(K1).
  void EncryptBlocks(unsigned char* data, size_t blocks) const;
  void DecryptBlocks(unsigned char* data, size_t blocks) const;

 private:
  DesKeySchedule k1_, k2_, k3_;
};

}  // namespace internal
}  // namespace base
}  // namespace ks

#endif  // KS_BASE_DES_H_
