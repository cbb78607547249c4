/*
 * Converts bytes to Base64 text and back using two lookup tables built at compile time. The
 * encoder splits each 3-byte group into two 12-bit halves, looks each half up in the pair table,
 * and pads a 1- or 2-byte tail with "=". The decoder reads four alphabet characters at once when
 * all are valid. Otherwise it falls back to a per-character accumulator that skips anything
 * outside the alphabet. Base64DecodedSize counts sextets the same way, so the output can be sized
 * exactly.
 */
#include "base/base64.h"

#include <cstdint>
#include <cstring>

namespace ks {
namespace base {
namespace internal {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kSkip = 0xFF;

struct DecodeTable {
  uint8_t value[256];  // sextet value, or kSkip
};
constexpr DecodeTable MakeDecodeTable() {
  DecodeTable t{};
  for (int c = 0; c < 256; ++c) t.value[c] = kSkip;
  for (int i = 0; i < 64; ++i) t.value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
  return t;
}
constexpr DecodeTable kDecode = MakeDecodeTable();

inline uint8_t Sextet(char c) { return kDecode.value[static_cast<unsigned char>(c)]; }

// The two characters of every 12-bit value, so a 3-byte group takes two
// lookups instead of four.
struct PairTable {
  char pair[4096][2];
};
constexpr PairTable MakePairTable() {
  PairTable t{};
  for (int v = 0; v < 4096; ++v) {
    t.pair[v][0] = kAlphabet[v >> 6];
    t.pair[v][1] = kAlphabet[v & 63];
  }
  return t;
}
constexpr PairTable kPairs = MakePairTable();

}  // namespace

void Base64Encode(const unsigned char* data, size_t len, char* out) {
  size_t i = 0;
  for (; i + 3 <= len; i += 3, out += 4) {
    // The 24-bit v splits into halves v >> 12 and v & 4095. For example, bytes 'M','a','n' give v
    // = 0x4D616E, halves 0x4D6 and 0x16E, and characters "TW" and "Fu".
    const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    std::memcpy(out, kPairs.pair[v >> 12], 2);
    std::memcpy(out + 2, kPairs.pair[v & 4095], 2);
  }
  if (i < len) {
    // One left-over byte gives two characters then "==". Two left-over bytes give three characters
    // then "=".
    const bool two = len - i == 2;
    const uint32_t v = uint32_t(data[i]) << 16 | (two ? uint32_t(data[i + 1]) << 8 : 0);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = two ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
  }
}

size_t Base64DecodedSize(const char* text, size_t len) {
  size_t sextets = 0;
  for (size_t i = 0; i < len; ++i) sextets += Sextet(text[i]) != kSkip;
  return sextets * 3 / 4;  // 2 -> 1 byte, 3 -> 2 bytes, 4 -> 3 bytes
}

size_t Base64Decode(const char* text, size_t len, unsigned char* out) {
  unsigned char* const start = out;
  size_t i = 0;
  uint32_t acc = 0;
  int pending = 0;  // sextets in acc
  while (i < len) {
    // Whole groups of four alphabet characters are the common case.
    if (pending == 0 && i + 4 <= len) {
      const uint8_t a = Sextet(text[i]), b = Sextet(text[i + 1]), c = Sextet(text[i + 2]),
                    d = Sextet(text[i + 3]);
      // A kSkip in any of the four sets bits above 63, so this is true only when all four are
      // alphabet characters. Otherwise the slow path consumes one character.
      if ((a | b | c | d) < 64) {
        const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | d;
        out[0] = static_cast<unsigned char>(v >> 16);
        out[1] = static_cast<unsigned char>(v >> 8);
        out[2] = static_cast<unsigned char>(v);
        out += 3;
        i += 4;
        continue;
      }
    }
    const uint8_t s = Sextet(text[i++]);
    // A skipped character is not counted, so a line break inside a group only delays that group
    // and keeps its sextets in order.
    if (s == kSkip) continue;
    acc = acc << 6 | s;
    if (++pending == 4) {
      out[0] = static_cast<unsigned char>(acc >> 16);
      out[1] = static_cast<unsigned char>(acc >> 8);
      out[2] = static_cast<unsigned char>(acc);
      out += 3;
      acc = 0;
      pending = 0;
    }
  }
  // Two sextets hold 12 bits, and the top 8 form one byte. Three sextets hold 18 bits, and the top
  // 16 form two bytes. The low bits are dropped.
  if (pending == 2) {
    *out++ = static_cast<unsigned char>(acc >> 4);
  } else if (pending == 3) {
    *out++ = static_cast<unsigned char>(acc >> 10);
    *out++ = static_cast<unsigned char>(acc >> 2);
  }
  return static_cast<size_t>(out - start);
}

}  // namespace internal
}  // namespace base
}  // namespace ks
