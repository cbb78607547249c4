// Base64 (RFC 4648 standard alphabet, "=" padding, no line breaks).
//
// Internal to ks::base; KSCoder is the public face. The decoder is lenient
// in the way the platform's stored files need: it skips every character
// outside the alphabet (line breaks, spaces, "=", anything else) and
// decodes the sextets that remain.
#ifndef KS_BASE_BASE64_H_
#define KS_BASE_BASE64_H_

#include <cstddef>

namespace ks {
namespace base {
namespace internal {

// Length of the encoding of len bytes: 4 * ceil(len / 3).
inline size_t Base64EncodedSize(size_t len) { return (len + 2) / 3 * 4; }

// Writes Base64EncodedSize(len) characters to out (no terminator).
void Base64Encode(const unsigned char* data, size_t len, char* out);

// The most bytes len characters can decode to.
inline size_t Base64DecodedMaxSize(size_t len) {
  static const unsigned char kTail[4] = {0, 0, 1, 2};
  return len / 4 * 3 + kTail[len % 4];
}

// The exact number of bytes Base64Decode gives for this text.
size_t Base64DecodedSize(const char* text, size_t len);

// Decodes the alphabet characters of text; every four give three bytes, a
// last group of two or three gives one or two bytes (its left-over low bits
// are dropped, so unpadded text decodes like padded text), a single
// left-over character gives nothing. out must hold Base64DecodedSize (or
// Base64DecodedMaxSize) bytes. Returns the number of bytes written.
size_t Base64Decode(const char* text, size_t len, unsigned char* out);

}  // namespace internal
}  // namespace base
}  // namespace ks

#endif  // KS_BASE_BASE64_H_
