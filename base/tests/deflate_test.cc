// DeflateDecode on streams made by an independent tool: Python's zlib on
// the build host (zlib.compress, and compressobj with wbits=-15 for raw
// deflate, which gave exactly the zlib stream minus its 2 header bytes and
// 4 trailer bytes).
#include <gtest/gtest.h>

#include <string>

#include "base/ks_coder.h"

namespace ks {
namespace base {
namespace {

const std::string kText =
    "Kestro launcher: inflate me twice, once as zlib and once raw. "
    "Kestro launcher: inflate me twice, once as zlib and once raw. "
    "Kestro launcher: inflate me twice, once as zlib and once raw. ";

// zlib.compress(kText, 9)
const std::string kZlib(
    "\x78\xda\xf3\x4e\x2d\x2e\x29\xca\x57\xc8\x49\x2c\xcd\x4b\xce\x48\x2d\xb2\x52\xc8\xcc\x4b\xcb"
    "\x49\x2c\x49\x55\xc8\x4d\x55\x28\x29\xcf\x4c\x4e\xd5\x51\xc8\xcf\x4b\x4e\x55\x48\x2c\x56\xa8"
    "\xca\xc9\x4c\x52\x48\xcc\x4b\x81\x08\x14\x25\x96\xeb\x29\x78\x0f\xa0\x6e\x00\x39\xcf\x41\x92",
    69);

std::string Inflate(std::string data) { return KSCoder::DeflateDecode(data); }

TEST(DeflateDecodeTest, IndependentStreams) {
  struct Case {
    const char* name;
    std::string stream;
    std::string text;
  } cases[] = {
      {"zlib", kZlib, kText},
      {"raw deflate", kZlib.substr(2, kZlib.size() - 6), kText},
      // zlib.compress(..., 0): one stored block.
      {"stored", std::string("\x78\x01\x01\x18\x00\xe7\xff" "stored block, level zero" "\x71\x96\x09\x01", 35),
       "stored block, level zero"},
      // zlib.compress(b"a" * 100000, 9): 121 bytes that inflate to far
      // more than three times their size, over many output rounds.
      {"expanding",
       std::string("\x78\xda\xed\xc1\x31\x01\x00\x00\x00\xc2\xa0\xac\xeb\x5f\xc2\x1a\x1e\x40\x01", 19) +
           std::string(96, '\0') + std::string("\xaf\x06\x79\x66\x0b\x4d", 6),
       std::string(100000, 'a')},
      // Data after the end of the stream is ignored.
      {"trailing bytes", kZlib + "junk", kText},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, Inflate(c.stream)) << c.name;
}

TEST(DeflateDecodeTest, DamagedStreamsGiveWhatWasInflatedBeforeTheDamage) {
  // Cut short: a non-empty beginning of the text.
  const std::string cut = Inflate(kZlib.substr(0, 40));
  EXPECT_FALSE(cut.empty());
  EXPECT_EQ(kText.substr(0, cut.size()), cut);

  // A wrong check value is only found after everything was inflated; the
  // retry as raw deflate fails at once and must not throw that away.
  std::string bad_check = kZlib;
  bad_check.back() ^= 0x01;
  EXPECT_EQ(kText, Inflate(bad_check));
}

TEST(DeflateDecodeTest, NotCompressedGivesEmpty) {
  EXPECT_EQ("", Inflate(""));
  EXPECT_EQ("", Inflate("not compressed at all"));
  EXPECT_EQ("", Inflate(std::string("\x78\x9c", 2)));  // a header and nothing more
}

}  // namespace
}  // namespace base
}  // namespace ks
