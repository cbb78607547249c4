#include "base/des.h"

namespace ks {
namespace base {
namespace internal {

namespace {

// ---- The published tables (FIPS 46-3). Bit 1 is the most significant. ----

constexpr uint8_t kIp[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};

constexpr uint8_t kP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

constexpr uint8_t kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

constexpr uint8_t kPc1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

constexpr uint8_t kPc2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

constexpr uint8_t kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// ---- Tables derived from the ones above at compile time. ----

// out bit j (1-based from the top of out_bits) = in bit table[j - 1] (1-based
// from the top of in_bits).
constexpr uint64_t Permute(uint64_t in, int in_bits, const uint8_t* table, int out_bits) {
  uint64_t out = 0;
  for (int j = 0; j < out_bits; ++j) out = (out << 1) | ((in >> (in_bits - table[j])) & 1);
  return out;
}

// A 64-bit permutation applied one input nibble at a time: 16 lookups
// instead of 64 bit moves per block.
struct NibblePermutation {
  uint64_t table[16][16];

  uint64_t operator()(uint64_t in) const {
    uint64_t out = 0;
    for (int n = 0; n < 16; ++n) out |= table[n][(in >> (60 - 4 * n)) & 15];
    return out;
  }
};

constexpr NibblePermutation MakeNibblePermutation(const uint8_t (&table)[64]) {
  NibblePermutation p{};
  for (int n = 0; n < 16; ++n) {
    for (int v = 0; v < 16; ++v) {
      p.table[n][v] = Permute(static_cast<uint64_t>(v) << (60 - 4 * n), 64, table, 64);
    }
  }
  return p;
}

struct Inverse64 {
  uint8_t table[64];
};
constexpr Inverse64 Invert(const uint8_t (&table)[64]) {
  Inverse64 inv{};
  for (int j = 0; j < 64; ++j) inv.table[table[j] - 1] = static_cast<uint8_t>(j + 1);
  return inv;
}

constexpr Inverse64 kFpTable = Invert(kIp);  // the final permutation, IP^-1
constexpr NibblePermutation kInitialPermutation = MakeNibblePermutation(kIp);
constexpr NibblePermutation kFinalPermutation = MakeNibblePermutation(kFpTable.table);

// kSp[i][v]: S-box i on the 6-bit input v (bit 5 = first input bit), moved
// to its place in the 32-bit S output and then through P.
struct SpTables {
  uint32_t sp[8][64];
};
constexpr SpTables MakeSpTables() {
  SpTables t{};
  for (int i = 0; i < 8; ++i) {
    for (int v = 0; v < 64; ++v) {
      const int row = ((v >> 4) & 2) | (v & 1);
      const int column = (v >> 1) & 15;
      const uint64_t s = static_cast<uint64_t>(kS[i][row][column]) << (28 - 4 * i);
      t.sp[i][v] = static_cast<uint32_t>(Permute(s, 32, kP, 32));
    }
  }
  return t;
}
constexpr SpTables kSp = MakeSpTables();

// The expansion E feeds S-box i the right-half bits 4i .. 4i+5 (1-based,
// bit 0 meaning bit 32). With W = R rotated left by 1, the inputs of
// S-boxes 8, 6, 4, 2 sit in the low six bits of W's four bytes, and those of
// S-boxes 7, 5, 3, 1 in the bytes of W rotated right by 4. Round keys are
// stored in the same layout (DesExpandKey), so a round is two XORs and
// eight lookups.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t F(uint32_t r, const uint32_t key[2]) {
  uint32_t w = Rotl(r, 1) ^ key[0];
  uint32_t f = kSp.sp[7][w & 63] ^ kSp.sp[5][(w >> 8) & 63] ^ kSp.sp[3][(w >> 16) & 63] ^
               kSp.sp[1][(w >> 24) & 63];
  w = Rotl(r, 29) ^ key[1];
  f ^= kSp.sp[6][w & 63] ^ kSp.sp[4][(w >> 8) & 63] ^ kSp.sp[2][(w >> 16) & 63] ^
       kSp.sp[0][(w >> 24) & 63];
  return f;
}

// Sixteen rounds on the halves of a block that has been through IP. The
// halves come out swapped (R16, L16): ready for the final permutation, or
// as the input of the next DES of a Triple-DES chain, whose IP would undo
// the previous FP.
inline void Rounds(uint32_t& l, uint32_t& r, const DesKeySchedule& k, bool decrypt) {
  if (!decrypt) {
    for (int i = 0; i < 16; i += 2) {
      l ^= F(r, k.round_keys[i]);
      r ^= F(l, k.round_keys[i + 1]);
    }
  } else {
    for (int i = 15; i > 0; i -= 2) {
      l ^= F(r, k.round_keys[i]);
      r ^= F(l, k.round_keys[i - 1]);
    }
  }
  const uint32_t t = l;
  l = r;
  r = t;
}

inline uint64_t LoadBe64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

inline void StoreBe64(uint64_t v, unsigned char* p) {
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}

struct Step {
  const DesKeySchedule* key;
  bool decrypt;
};

void RunBlocks(unsigned char* data, size_t blocks, const Step (&steps)[3]) {
  for (size_t b = 0; b < blocks; ++b, data += 8) {
    const uint64_t in = kInitialPermutation(LoadBe64(data));
    uint32_t l = static_cast<uint32_t>(in >> 32);
    uint32_t r = static_cast<uint32_t>(in);
    for (const Step& s : steps) Rounds(l, r, *s.key, s.decrypt);
    StoreBe64(kFinalPermutation((static_cast<uint64_t>(l) << 32) | r), data);
  }
}

}  // namespace

void DesExpandKey(const unsigned char key[8], DesKeySchedule* schedule) {
  const uint64_t cd = Permute(LoadBe64(key), 64, kPc1, 56);
  uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF;
  uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
  for (int round = 0; round < 16; ++round) {
    const int s = kKeyShifts[round];
    c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
    d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
    const uint64_t k48 = Permute((static_cast<uint64_t>(c) << 28) | d, 56, kPc2, 48);
    uint32_t chunk[8];  // chunk[i]: the 6 key bits XORed onto S-box i + 1's input
    for (int i = 0; i < 8; ++i) chunk[i] = static_cast<uint32_t>(k48 >> (42 - 6 * i)) & 63;
    schedule->round_keys[round][0] = chunk[7] | chunk[5] << 8 | chunk[3] << 16 | chunk[1] << 24;
    schedule->round_keys[round][1] = chunk[6] | chunk[4] << 8 | chunk[2] << 16 | chunk[0] << 24;
  }
}

TripleDes::TripleDes(const unsigned char key24[24]) {
  DesExpandKey(key24, &k1_);
  DesExpandKey(key24 + 8, &k2_);
  DesExpandKey(key24 + 16, &k3_);
}

void TripleDes::EncryptBlocks(unsigned char* data, size_t blocks) const {
  RunBlocks(data, blocks, {{&k1_, false}, {&k2_, true}, {&k3_, false}});
}

void TripleDes::DecryptBlocks(unsigned char* data, size_t blocks) const {
  RunBlocks(data, blocks, {{&k3_, true}, {&k2_, false}, {&k1_, true}});
}

}  // namespace internal
}  // namespace base
}  // namespace ks
