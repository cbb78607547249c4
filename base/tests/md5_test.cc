// MD5 against the RFC 1321 test suite (appendix A.5) and other published
// digests.
#include <gtest/gtest.h>

#include <string>

#include "base/ks_coder.h"
#include "base/md5.h"

namespace ks {
namespace base {
namespace {

struct DigestCase {
  std::string message;
  const char* hex;
};

// Each message is paired with its published digest as 32 lowercase hex characters, the form that
// encode_to_md5 and bytes_to_hex return.
const DigestCase kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    // One million "a": 15625 whole blocks and a full padding block.
    {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
};

// Every message goes through the string overload, the pointer-and-length overload and the raw
// 16-byte digest, so all three must give the same hex. For the empty message, &message[0] points
// at the terminator and the length passed is 0.
TEST(Md5Test, Rfc1321SuiteThroughEveryForm) {
  for (const DigestCase& c : kRfc1321Suite) {
    std::string message = c.message;
    // Cut to 20 characters so the million-byte case does not flood the failure output.
    const std::string label = message.substr(0, 20);
    EXPECT_EQ(c.hex, KSCoder::encode_to_md5(message)) << label;
    EXPECT_EQ(c.hex, KSCoder::encode_to_md5(reinterpret_cast<unsigned char*>(&message[0]),
                                            static_cast<unsigned int>(message.size())))
        << label;
    unsigned char digest[16];
    ASSERT_TRUE(KSCoder::get_md5_bytes(&message[0], static_cast<int>(message.size()), digest));
    EXPECT_EQ(c.hex, KSCoder::bytes_to_hex(digest, 16)) << label;
  }
}

TEST(Md5Test, IncrementalUpdatesMatchOneShot) {
  // Split points on both sides of the 64-byte block and 56-byte padding
  // boundaries.
  const std::string message = kRfc1321Suite[6].message;  // 80 bytes
  // Splits 0 and 80 put the whole message into one Update and pass the other call an empty range.
  // Splits 55 and 56 fall on either side of the padding boundary, and 63, 64 and 65 on either side
  // of the block boundary.
  for (size_t split : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 79u, 80u}) {
    internal::Md5 md5;
    md5.Update(message.data(), split);
    md5.Update(message.data() + split, message.size() - split);
    unsigned char digest[16];
    md5.Final(digest);
    EXPECT_EQ(kRfc1321Suite[6].hex, KSCoder::bytes_to_hex(digest, 16)) << split;
  }
}

TEST(Md5Test, WideFormDigestsUtf16LittleEndianBytes) {
  // References: Python's hashlib.md5(text.encode("utf-16-le")).
  std::wstring abc = L"abc";
  // The three characters hash as the six bytes 61 00 62 00 63 00, so this digest differs from the
  // narrow "abc" one in the suite.
  EXPECT_EQ(L"ce1473cf80c6b3fda8e3dfc006adc315", KSCoder::encode_to_md5(abc));
  std::wstring chinese = L"\u4e2d\u6587";
  EXPECT_EQ(L"73c6c8cd2f94355ef015e5265d5e65b1", KSCoder::encode_to_md5(chinese));
}

TEST(Md5Test, BadArguments) {
  unsigned char digest[16] = {};
  char data[4] = "abc";
  EXPECT_FALSE(KSCoder::get_md5_bytes(nullptr, 3, digest));
  EXPECT_FALSE(KSCoder::get_md5_bytes(data, 3, nullptr));
  // A negative length is refused even though the data and digest pointers are both valid.
  EXPECT_FALSE(KSCoder::get_md5_bytes(data, -1, digest));
  // A null pointer gives an empty string rather than the digest of empty input.
  EXPECT_EQ("", KSCoder::encode_to_md5(nullptr, 3));
}

}  // namespace
}  // namespace base
}  // namespace ks
