/*
 * Computes MD5 in three stages that share bit_count_: Update slices input into 64-byte blocks,
 * buffering any partial tail; Transform mixes each full block into the four 32-bit state words;
 * Final pads, appends the message length and writes out the state. The low bits of bit_count_ give
 * how many bytes are buffered. A digest needs construction, any number of Update calls, then
 * exactly one Final.
 */
#include "base/md5.h"

#include <cstring>

namespace ks {
namespace base {
namespace internal {

namespace {

// T[i] = floor(2^32 * |sin(i + 1)|), RFC 1321 section 3.4.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// n must be 1 to 31, since a shift by 32 is undefined; every step uses 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Reads little-endian whatever the host byte order.
inline uint32_t LoadLe32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLe32(uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// One step of each round: a = b + ((a + f(b, c, d) + x + t) <<< s).
#define MD5_STEP(f, a, b, c, d, x, t, s) (a) = (b) + Rotl((a) + f((b), (c), (d)) + (x) + (t), (s))
// Takes y's bit where x's bit is 1 and z's bit elsewhere.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Takes x's bit where z's bit is 1 and y's bit elsewhere.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::Transform(const unsigned char block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLe32(block + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

  // Rounds 1 to 4; message word order and shifts as RFC 1321 section 3.4.
  for (int i = 0; i < 16; i += 4) {
    MD5_STEP(MD5_F, a, b, c, d, x[i + 0], kT[i + 0], 7);
    MD5_STEP(MD5_F, d, a, b, c, x[i + 1], kT[i + 1], 12);
    MD5_STEP(MD5_F, c, d, a, b, x[i + 2], kT[i + 2], 17);
    MD5_STEP(MD5_F, b, c, d, a, x[i + 3], kT[i + 3], 22);
  }
  for (int i = 16; i < 32; i += 4) {
    // Round 2 uses word 5k+1 mod 16 for step k; for i = 16 that gives words 1, 6, 11, 0.
    MD5_STEP(MD5_G, a, b, c, d, x[(5 * i + 1) % 16], kT[i + 0], 5);
    MD5_STEP(MD5_G, d, a, b, c, x[(5 * i + 6) % 16], kT[i + 1], 9);
    MD5_STEP(MD5_G, c, d, a, b, x[(5 * i + 11) % 16], kT[i + 2], 14);
    MD5_STEP(MD5_G, b, c, d, a, x[(5 * i + 16) % 16], kT[i + 3], 20);
  }
  for (int i = 32; i < 48; i += 4) {
    // Round 3 uses word 3k+5 mod 16; for i = 32 that gives words 5, 8, 11, 14.
    MD5_STEP(MD5_H, a, b, c, d, x[(3 * i + 5) % 16], kT[i + 0], 4);
    MD5_STEP(MD5_H, d, a, b, c, x[(3 * i + 8) % 16], kT[i + 1], 11);
    MD5_STEP(MD5_H, c, d, a, b, x[(3 * i + 11) % 16], kT[i + 2], 16);
    MD5_STEP(MD5_H, b, c, d, a, x[(3 * i + 14) % 16], kT[i + 3], 23);
  }
  for (int i = 48; i < 64; i += 4) {
    // Round 4 uses word 7k mod 16; for i = 48 that gives words 0, 7, 14, 5.
    MD5_STEP(MD5_I, a, b, c, d, x[(7 * i) % 16], kT[i + 0], 6);
    MD5_STEP(MD5_I, d, a, b, c, x[(7 * i + 7) % 16], kT[i + 1], 10);
    MD5_STEP(MD5_I, c, d, a, b, x[(7 * i + 14) % 16], kT[i + 2], 15);
    MD5_STEP(MD5_I, b, c, d, a, x[(7 * i + 21) % 16], kT[i + 3], 21);
  }

  // Adding the block's result to the previous state chains the blocks, so each one depends on all
  // before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::Update(const void* data, size_t len) {
  const unsigned char* in = static_cast<const unsigned char*>(data);
  // Bytes already buffered: after 70 bytes, bit_count_ is 560, 560/8 = 70 and 70 mod 64 = 6.
  size_t used = static_cast<size_t>((bit_count_ >> 3) & 63);
  bit_count_ += static_cast<uint64_t>(len) << 3;

  // Tops up a partial buffer first; if it is still short of 64 bytes, nothing is transformed yet.
  if (used != 0) {
    const size_t take = len < 64 - used ? len : 64 - used;
    std::memcpy(buffer_ + used, in, take);
    in += take;
    len -= take;
    if (used + take < 64) return;
    Transform(buffer_);
  }
  // Whole blocks are hashed straight from the input without copying.
  for (; len >= 64; in += 64, len -= 64) Transform(in);
  if (len != 0) std::memcpy(buffer_, in, len);
}

void Md5::Final(unsigned char digest[kDigestSize]) {
  // Pad with 0x80 then zeros to 56 bytes mod 64, then the bit length (LE).
  unsigned char length[8];
  // Captured before padding, since the padding Updates advance bit_count_.
  const uint64_t bits = bit_count_;
  StoreLe32(static_cast<uint32_t>(bits), length);
  StoreLe32(static_cast<uint32_t>(bits >> 32), length + 4);

  static const unsigned char kPadding[64] = {0x80};
  const size_t used = static_cast<size_t>((bits >> 3) & 63);
  // Pads to 56 mod 64: with 6 bytes buffered, 50 bytes; with 60, 60 bytes reach 120. With 56 the
  // full 64 are needed, which is why kPadding holds 64.
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  Update(length, 8);

  // The 16-byte digest is the four state words, each little-endian.
  for (int i = 0; i < 4; ++i) StoreLe32(state_[i], digest + 4 * i);
}

}  // namespace internal
}  // namespace base
}  // namespace ks
