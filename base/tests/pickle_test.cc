// Pickle byte layouts and hostile reads.
#include "base/pickle.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace ks {
namespace base {
namespace {

// Copies header and payload alike, so comparisons cover the size field too.
std::vector<unsigned char> Bytes(const Pickle& p) {
  return std::vector<unsigned char>(p.data(), p.data() + p.size());
}

// A Pickle whose payload is exactly `payload` (as a peer might send it).
std::string RawPickle(const std::vector<unsigned char>& payload) {
  // Four bytes reserved for the header, then overwritten with the payload size in host byte order;
  // the payload follows unpadded, so tests can build layouts a writer never would.
  std::string raw(4, '\0');
  const uint32_t size = static_cast<uint32_t>(payload.size());
  std::memcpy(&raw[0], &size, 4);
  raw.append(payload.begin(), payload.end());
  return raw;
}

TEST(PickleTest, ValueLayouts) {
  struct Case {
    const char* name;
    void (*write)(Pickle*);
    std::vector<unsigned char> payload;
  };
  // Each payload is padded to a multiple of 4: "hello" is a 4-byte length, 5 bytes, then 3 zero
  // bytes, 12 in all.
  const Case cases[] = {
      {"int", [](Pickle* p) { p->WriteInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"uint16 padded", [](Pickle* p) { p->WriteUInt16(0x1234); }, {0x34, 0x12, 0, 0}},
      {"int64", [](Pickle* p) { p->WriteInt64(0x0102030405060708LL); }, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"bool true", [](Pickle* p) { p->WriteBool(true); }, {1, 0, 0, 0}},
      {"bool false", [](Pickle* p) { p->WriteBool(false); }, {0, 0, 0, 0}},
      {"empty string", [](Pickle* p) { p->WriteString(""); }, {0, 0, 0, 0}},
      {"string", [](Pickle* p) { p->WriteString("hello"); }, {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
      {"string16", [](Pickle* p) { p->WriteString16(L"ab\x20AC"); },
       {3, 0, 0, 0, 'a', 0, 'b', 0, 0xAC, 0x20, 0, 0}},
      {"data block of 5", [](Pickle* p) { p->WriteData("12345", 5); },
       {5, 0, 0, 0, '1', '2', '3', '4', '5', 0, 0, 0}},
      {"data block of 4", [](Pickle* p) { p->WriteData("1234", 4); }, {4, 0, 0, 0, '1', '2', '3', '4'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pickle p;
    c.write(&p);
    // The size fits in the first byte because every payload here is under 256 bytes; the "string"
    // case gives 12, 0, 0, 0.
    std::vector<unsigned char> expected = {static_cast<unsigned char>(c.payload.size()), 0, 0, 0};
    expected.insert(expected.end(), c.payload.begin(), c.payload.end());
    EXPECT_EQ(Bytes(p), expected);
    EXPECT_EQ(p.payload_size() % 4, 0u);
  }
}

TEST(PickleTest, ValuesReadBack) {
  Pickle p;
  p.WriteInt(7);
  p.WriteUInt16(65535);
  p.WriteUInt32(0xDEADBEEF);
  p.WriteInt64(-5);
  p.WriteUInt64(~0ULL);
  p.WriteBool(true);
  // The length prefix, not a terminator, ends the string, so the embedded zero and all 3 bytes
  // come back.
  p.WriteString(std::string("a\0b", 3));
  p.WriteString16(L"wide");
  p.WriteData("xyz", 3);

  PickleIterator it(p);
  int i;
  uint16_t u16;
  uint32_t u32;
  int64_t i64;
  uint64_t u64;
  bool b;
  std::string s;
  std::wstring w;
  const char* data;
  int len;
  ASSERT_TRUE(it.ReadInt(&i));
  ASSERT_TRUE(it.ReadUInt16(&u16));
  ASSERT_TRUE(it.ReadUInt32(&u32));
  ASSERT_TRUE(it.ReadInt64(&i64));
  ASSERT_TRUE(it.ReadUInt64(&u64));
  ASSERT_TRUE(it.ReadBool(&b));
  ASSERT_TRUE(it.ReadString(&s));
  ASSERT_TRUE(it.ReadString16(&w));
  ASSERT_TRUE(it.ReadData(&data, &len));
  EXPECT_EQ(i, 7);
  EXPECT_EQ(u16, 65535);
  EXPECT_EQ(u32, 0xDEADBEEFu);
  EXPECT_EQ(i64, -5);
  EXPECT_EQ(u64, ~0ULL);
  EXPECT_TRUE(b);
  EXPECT_EQ(s, std::string("a\0b", 3));
  EXPECT_EQ(w, L"wide");
  EXPECT_EQ(std::string(data, len), "xyz");
  EXPECT_EQ(it.remaining(), 0u);
  // With nothing remaining, a further read fails.
  EXPECT_FALSE(it.ReadInt(&i));
}

TEST(PickleTest, BooleanLooksAtTheFirstByteOnly) {
  Pickle p;
  // 256 is stored with a zero first byte, so it reads as false though the int is nonzero; 1 has
  // first byte 1.
  p.WriteInt(256);
  p.WriteInt(1);
  PickleIterator it(p);
  bool b = true;
  ASSERT_TRUE(it.ReadBool(&b));
  EXPECT_FALSE(b);
  ASSERT_TRUE(it.ReadBool(&b));
  EXPECT_TRUE(b);
}

TEST(PickleTest, CapacityGrowsInUnitsOf64) {
  Pickle p;
  // A new pickle starts with 64 bytes: room for the 4-byte header and 15 ints.
  EXPECT_EQ(p.capacity(), 64u);
  for (int i = 0; i < 15; ++i) p.WriteInt(i);  // 4 + 60 bytes: still fits
  EXPECT_EQ(p.capacity(), 64u);
  // 4 + 16 * 4 = 68 bytes exceeds 64; doubling to 128 covers it.
  p.WriteInt(15);  // needs 68: twice the old capacity wins
  EXPECT_EQ(p.capacity(), 128u);
  // Needed here are 4 + 64 + 4 + 1000 = 1072 bytes, more than 256, so capacity is the size rounded
  // up to 64: 1088.
  p.WriteData(std::string(1000, 'x').data(), 1000);  // needs more than twice
  EXPECT_EQ(p.capacity(), (p.size() + 63) / 64 * 64);
}

TEST(PickleTest, CopiesOwnTheirBytes) {
  Pickle p;
  p.WriteString("payload");
  const std::string raw(p.data(), p.size());
  // A pickle built over caller bytes is a read-only view of them.
  Pickle view(raw.data(), raw.size());
  ASSERT_TRUE(view.is_valid());
  EXPECT_TRUE(view.is_read_only());
  EXPECT_FALSE(view.WriteInt(1));  // a view is never written
  // Copying a view yields a writable pickle with its own buffer; the view's size is unchanged
  // after the copy grows.
  Pickle copy(view);
  EXPECT_FALSE(copy.is_read_only());
  EXPECT_EQ(Bytes(copy), Bytes(p));
  EXPECT_TRUE(copy.WriteInt(1));
  EXPECT_EQ(view.size(), raw.size());
}

TEST(PickleTest, ViewsWithImpossibleHeadersAreInvalid) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {"too short for a size", {1, 0, 0}},
      {"payload larger than the bytes", {9, 0, 0, 0, 1, 2, 3, 4}},
      {"header not a multiple of 4", {2, 0, 0, 0, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pickle view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
    // Each of these views is rejected when built, and an iterator over it has nothing to read.
    EXPECT_FALSE(view.is_valid());
    PickleIterator it(view);
    int i;
    EXPECT_FALSE(it.ReadInt(&i));
  }
}

TEST(PickleTest, HostileLengthsFailTheRead) {
  struct Case {
    const char* name;
    std::vector<unsigned char> payload;
  };
  const Case cases[] = {
      {"length past the end", {8, 0, 0, 0, 'a', 'b', 'c', 'd'}},
      {"negative length", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'}},
      {"largest length", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd'}},
      {"no length at all", {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // RawPickle keeps the outer header consistent, so only the length inside the payload is
    // hostile.
    const std::string raw = RawPickle(c.payload);
    Pickle view(raw.data(), raw.size());
    ASSERT_TRUE(view.is_valid());
    {
      PickleIterator it(view);
      std::string s = "unchanged";
      EXPECT_FALSE(it.ReadString(&s));
      EXPECT_EQ(s, "unchanged");
      // At the start remaining equals the payload size, so this shows the failed read left the
      // position where it was.
      EXPECT_EQ(it.remaining(), c.payload.size());  // a failed read does not move
    }
    {
      PickleIterator it(view);
      std::wstring w = L"unchanged";
      EXPECT_FALSE(it.ReadString16(&w));
      EXPECT_EQ(w, L"unchanged");
    }
    {
      PickleIterator it(view);
      const char* data = nullptr;
      int len = -7;
      EXPECT_FALSE(it.ReadData(&data, &len));
      // Both outputs keep their prior values on failure.
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(len, -7);
    }
  }
}

TEST(PickleTest, WideStringLengthWhoseByteSizeOverflowsFails) {
  // 0x80000001 characters: negative as an int. 0x7FFFFFFF characters: fits
  // 32 bits doubled but not the payload.
  for (uint32_t count : {0x80000001u, 0x7FFFFFFFu}) {
    std::vector<unsigned char> payload(4);
    std::memcpy(payload.data(), &count, 4);
    // Pads the payload to 16 bytes, far fewer than two bytes per character for either count.
    payload.resize(16, 'x');
    const std::string raw = RawPickle(payload);
    Pickle view(raw.data(), raw.size());
    PickleIterator it(view);
    std::wstring w;
    EXPECT_FALSE(it.ReadString16(&w)) << count;
  }
}

TEST(PickleTest, ReadsPastTheEndFail) {
  Pickle p;
  p.WriteUInt16(1);
  PickleIterator it(p);
  int64_t big;
  // Only 4 payload bytes (2 plus padding) are there, fewer than 8; the failed read doesn't move,
  // so the uint16 read after it still succeeds.
  EXPECT_FALSE(it.ReadInt64(&big));
  uint16_t small;
  ASSERT_TRUE(it.ReadUInt16(&small));
  int i;
  // The uint16 and its padding used the whole payload, so nothing remains.
  EXPECT_FALSE(it.ReadInt(&i));
  const char* bytes;
  EXPECT_FALSE(it.ReadBytes(&bytes, -1));
  // A zero-length read succeeds even at the end; the negative length above fails.
  EXPECT_TRUE(it.ReadBytes(&bytes, 0));
  EXPECT_FALSE(it.SkipBytes(1));
}

TEST(PickleTest, LastValueWithoutPaddingStillReads) {
  // A peer's payload of 6 bytes: an int and an unpadded 16-bit value.
  const std::string raw = RawPickle({1, 0, 0, 0, 2, 0});
  Pickle view(raw.data(), raw.size());
  PickleIterator it(view);
  int i;
  uint16_t u;
  ASSERT_TRUE(it.ReadInt(&i));
  // This value has 2 bytes and no padding after it; the read still succeeds and leaves remaining
  // at 0.
  ASSERT_TRUE(it.ReadUInt16(&u));
  EXPECT_EQ(u, 2);
  EXPECT_EQ(it.remaining(), 0u);
}

TEST(PickleTest, WritesRefuseNegativeLengths) {
  Pickle p;
  EXPECT_FALSE(p.WriteData("x", -1));
  // The refused write adds nothing, not even a length field.
  EXPECT_EQ(p.payload_size(), 0u);
}

}  // namespace
}  // namespace base
}  // namespace ks
