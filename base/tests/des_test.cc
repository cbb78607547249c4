// Triple-DES blocks against published known-answer vectors (checked with
// OpenSSL on the build host as well).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/ks_coder.h"

namespace ks {
namespace base {
namespace {

using Bytes = std::string;

Bytes Hex(const char* hex) { return KSCoder::hex_to_bytes(hex); }
unsigned char* U(Bytes& b) { return reinterpret_cast<unsigned char*>(&b[0]); }

Bytes Encode(Bytes src, Bytes key24) {
  Bytes dst((src.size() + 7) / 8 * 8, '\x55');
  const int n = KSCoder::Des3Encode(U(src), static_cast<unsigned int>(src.size()), U(key24), U(dst));
  EXPECT_EQ(static_cast<int>(dst.size()), n);
  return dst;
}

Bytes Decode(Bytes src, Bytes key24) {
  Bytes dst((src.size() + 7) / 8 * 8, '\x55');
  const int n = KSCoder::Des3Decode(U(src), static_cast<unsigned int>(src.size()), U(key24), U(dst));
  EXPECT_EQ(static_cast<int>(dst.size()), n);
  return dst;
}

TEST(Des3Test, NistSp800_67Example) {
  // NIST SP 800-67: three distinct keys, three blocks of
  // "The qufck brown fox jump".
  const Bytes key = Hex("0123456789ABCDEF" "23456789ABCDEF01" "456789ABCDEF0123");
  const Bytes plain = "The qufck brown fox jump";
  const Bytes cipher = Hex("A826FD8CE53B855F" "CCE21C8112256FE6" "68D5C05DD9B6B900");
  EXPECT_EQ(KSCoder::bytes_to_hex(cipher.data(), 24), KSCoder::bytes_to_hex(Encode(plain, key).data(), 24));
  EXPECT_EQ(plain, Decode(cipher, key));
}

TEST(Des3Test, EqualKeysReduceToSingleDes) {
  // With K1 = K2 = K3, EDE is one DES; published single-DES vectors.
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},  // FIPS 81, "Now is t"
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},  // the classic worked example
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},  // SP 800-17 variable plaintext
  };
  for (const Case& c : cases) {
    const Bytes key = Hex(c.key) + Hex(c.key) + Hex(c.key);
    const Bytes plain = Hex(c.plain);
    EXPECT_EQ(Hex(c.cipher), Encode(plain, key)) << c.key;
    EXPECT_EQ(plain, Decode(Hex(c.cipher), key)) << c.key;
  }
}

TEST(Des3Test, ParityBitsAreIgnored) {
  // Flipping the low (parity) bit of every key byte changes nothing.
  const Bytes key = Hex("0123456789ABCDEF" "23456789ABCDEF01" "456789ABCDEF0123");
  Bytes flipped = key;
  for (char& b : flipped) b = static_cast<char>(b ^ 1);
  EXPECT_EQ(Encode("parity!!", key), Encode("parity!!", flipped));
}

TEST(Des3Test, PartialBlockIsZeroFilled) {
  Bytes key = Hex("0123456789ABCDEF" "23456789ABCDEF01" "456789ABCDEF0123");
  Bytes src = "0123456789";  // 10 bytes -> two blocks
  Bytes dst(20, '\x55');     // 4 guard bytes beyond the 16 written
  EXPECT_EQ(16, KSCoder::Des3Encode(U(src), 10, U(key), U(dst)));
  EXPECT_EQ(Bytes(4, '\x55'), dst.substr(16));
  EXPECT_EQ(src + Bytes(6, '\0'), Decode(dst.substr(0, 16), key));
}

TEST(Des3Test, RejectedArgumentsWriteNothing) {
  Bytes key(24, 'k');
  Bytes buf(32, 'x');
  Bytes dst(32, '\x55');
  const Bytes untouched = dst;
  for (auto* fn : {&KSCoder::Des3Encode, &KSCoder::Des3Decode}) {
    EXPECT_EQ(0, fn(U(buf), 10, U(key), U(buf)));  // src == dst
    EXPECT_EQ(0, fn(U(buf) + 8, 16, U(key), U(buf)));  // overlapping
    EXPECT_EQ(0, fn(U(buf), 16, U(key), U(buf) + 8));
    EXPECT_EQ(0, fn(nullptr, 8, U(key), U(dst)));
    EXPECT_EQ(0, fn(U(buf), 8, nullptr, U(dst)));
    EXPECT_EQ(0, fn(U(buf), 8, U(key), nullptr));
    EXPECT_EQ(0, fn(U(buf), 0, U(key), U(dst)));  // nothing to do
    EXPECT_EQ(untouched, dst);
    EXPECT_EQ(Bytes(32, 'x'), buf);
  }
}

TEST(Des3Test, ConcurrentCallsWithDifferentKeys) {
  // Each call builds its own key schedule: threads with different keys
  // must get exactly the single-threaded results.
  const int kThreads = 4;
  Bytes plain(4096, '\0');
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7);
  std::vector<Bytes> keys, expected;
  for (int t = 0; t < kThreads; ++t) {
    keys.push_back(Bytes(24, static_cast<char>('a' + t)));
    expected.push_back(Encode(plain, keys.back()));
  }
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        Bytes src = plain, key = keys[t], dst(plain.size(), '\0');
        KSCoder::Des3Encode(U(src), static_cast<unsigned int>(src.size()), U(key), U(dst));
        mismatches[t] += dst != expected[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, mismatches[t]) << t;
}

}  // namespace
}  // namespace base
}  // namespace ks
