// The library's MD5 against the RFC 1321 test suite and the system's
// CryptoAPI on inputs around the 64-byte block and 56-byte padding edges.
#include "datareport/internal/md5.h"

#include <gtest/gtest.h>

#include "report_test_support.h"

namespace {

// The list covers the empty input and an 80-byte input that spans two 64-byte blocks.
TEST(Md5Test, Rfc1321Suite) {
  const struct {
    const char* input;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.digest, kpg::Md5Hex(std::string(c.input))) << c.input;
}

TEST(Md5Test, MatchesCryptoApiAcrossBlockEdges) {
  // The sizes straddle 56, where the 8-byte length no longer fits in the last block and padding
  // spills into one more block, and also 64 and 128, the block boundaries.
  for (size_t size : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
    std::string bytes;
    // i * 37 + 11, cut to char, gives a pattern that doesn't repeat within a block and includes
    // bytes above 127, which tests how signed char is handled.
    for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
    EXPECT_EQ(kpg_test::CryptMd5Hex(bytes), kpg::Md5Hex(bytes)) << size;
  }
}

TEST(Md5Test, PiecewiseUpdateEqualsOneShot) {
  const std::string text = "The quick brown fox jumps over the lazy dog, again and again and again.";
  kpg::Md5 md5;
  // Seven-byte chunks never line up with 64-byte blocks, so Update must carry partial blocks
  // across calls; std::min shortens the last chunk.
  for (size_t i = 0; i < text.size(); i += 7) md5.Update(text.data() + i, std::min<size_t>(7, text.size() - i));
  uint8_t digest[16];
  md5.Final(digest);
  uint8_t expected[16];
  kpg::Md5 whole;
  whole.Update(text.data(), text.size());
  whole.Final(expected);
  EXPECT_EQ(0, memcmp(digest, expected, 16));
}

}  // namespace
