// The frame format and the parser, through the exported interface only.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "conduit/kt_sock_stream_parser.h"
#include "conduit_test_util.h"

namespace {

using conduit_test::Frame;

// operator== compares bytes and validity, so whole vectors of messages can go into EXPECT_EQ.
struct Message {
  std::string data;
  bool valid;
  bool operator==(const Message& o) const { return data == o.data && valid == o.valid; }
};

// A fresh parser cloned from the default one (the caller owns it), with its flags set; flags bit 0
// requests the CRC, as the pack cases show.
std::unique_ptr<KtSockStreamParser> NewParser(unsigned long flags = 0) {
  std::unique_ptr<KtSockStreamParser> p(KtSockStreamParser::DefaultParser().CreateParser());
  p->SetFlags(flags);
  return p;
}

// Calls Output until it returns false and copies each message at once, because the next Input
// drops untaken messages (see NextInputDropsMessagesNotTaken).
std::vector<Message> Drain(KtSockStreamParser* p) {
  std::vector<Message> out;
  char* data;
  unsigned len;
  bool valid;
  while (p->Output(data, len, valid)) out.push_back(Message{std::string(data, len), valid});
  return out;
}

std::vector<Message> Feed(KtSockStreamParser* p, const std::string& bytes) {
  p->Input(const_cast<char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  return Drain(p);
}

// Pack allocates the frame with new[], and the caller frees it. The overhead is 12: an 8-byte
// header plus a 4-byte check field, so "abc" packs into 15 bytes.
std::string PackWith(unsigned long flags, const std::string& payload) {
  std::unique_ptr<KtSockStreamParser> p = NewParser(flags);
  char* frame = nullptr;
  unsigned frame_len = 0, overhead = 0;
  p->Pack(const_cast<char*>(payload.data()), static_cast<unsigned>(payload.size()), frame, frame_len, overhead);
  EXPECT_EQ(12u, overhead);
  std::string out(frame, frame_len);
  delete[] frame;
  return out;
}

TEST(CrcTest, MatchesTheStandardCheckValue) {
  // 0x29B1 is the published check value of CRC-16/CCITT-FALSE for "123456789".
  EXPECT_EQ(0x29B1, conduit_test::ReferenceCrc("123456789"));
  // The parser's CRC is the check field of a packed frame.
  const std::string f = PackWith(1, "123456789");
  // The parser stores the CRC little-endian in the low two bytes of the 4-byte check field and
  // leaves the upper two bytes zero.
  EXPECT_EQ(std::string("\xB1\x29\x00\x00", 4), f.substr(f.size() - 4));
}

struct PackCase {
  const char* name;
  std::string payload;
  unsigned long flags;
  std::string expected;
};

TEST(SockStreamParserTest, PackProducesTheWireFormat) {
  // The first four bytes hold the length of header plus payload (8 + 3 = 11 for "abc"), and the
  // check field follows outside it. An empty payload with CRC carries 0xFFFF, the CRC's initial
  // value.
  const PackCase cases[] = {
      {"abc with CRC", "abc", 1, std::string("\x0B\0\0\0\x01\0\0\0abc\x4A\x51\0\0", 15)},
      {"abc without CRC", "abc", 0, std::string("\x0B\0\0\0\0\0\0\0abc\0\0\0\0", 15)},
      {"empty", "", 0, std::string("\x08\0\0\0\0\0\0\0\0\0\0\0", 12)},
      {"empty with CRC", "", 1, std::string("\x08\0\0\0\x01\0\0\0\xFF\xFF\0\0", 12)},
      {"other flag bits carried", "x", 0x101, Frame("x", 0x101)},
  };
  for (const PackCase& c : cases) EXPECT_EQ(c.expected, PackWith(c.flags, c.payload)) << c.name;
}

struct InputCase {
  const char* name;
  std::vector<std::string> slices;  // fed one Input each
  std::vector<std::vector<Message>> expected;  // messages after each Input
};

TEST(SockStreamParserTest, InputCases) {
  const std::string abc = Frame("abc", 1);
  const std::string control("\x04\0\0\0\x02\0\0\0", 8);
  const InputCase cases[] = {
      {"one frame", {abc}, {{{"abc", true}}}},
      {"two frames in one slice", {Frame("one") + Frame("two", 1)}, {{{"one", true}, {"two", true}}}},
      {"frame split in three", {abc.substr(0, 3), abc.substr(3, 7), abc.substr(10)}, {{}, {}, {{"abc", true}}}},
      {"header split after the length", {abc.substr(0, 4), abc.substr(4)}, {{}, {{"abc", true}}}},
      {"corrupt CRC delivered as invalid", {Frame("abc", 1, true)}, {{{"abc", false}}}},
      {"no CRC flag: check field ignored", {Frame("abc", 0, true)}, {{{"abc", true}}}},
      {"control frame yields nothing", {control + Frame("data")}, {{{"data", true}}}},
      {"control frame with any length field", {std::string("\x40\0\0\0\x02\0\0\0", 8) + Frame("d")}, {{{"d", true}}}},
      // A lone empty-payload frame or control frame is complete as it
      // stands: it is not held back until more bytes arrive.
      {"lone empty frame", {Frame("")}, {{{"", true}}}},
      {"lone empty frame with CRC", {Frame("", 1)}, {{{"", true}}}},
      {"lone control frame then data", {control, Frame("z")}, {{}, {{"z", true}}}},
      {"empty slice", {"", abc, ""}, {{}, {{"abc", true}}, {}}},
      {"payload with zero bytes", {Frame(std::string("\0\0\x01", 3))}, {{{std::string("\0\0\x01", 3), true}}}},
  };
  for (const InputCase& c : cases) {
    std::unique_ptr<KtSockStreamParser> p = NewParser();
    ASSERT_EQ(c.slices.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < c.slices.size(); ++i) {
      // Each slice's messages are checked right after its own Input, which proves when a message
      // is delivered, not only that it arrives.
      EXPECT_EQ(c.expected[i], Feed(p.get(), c.slices[i])) << c.name << ", slice " << i;
    }
    EXPECT_EQ(0, p->StreamError()) << c.name;
  }
}

TEST(SockStreamParserTest, ClearForgetsAHalfFrame) {
  std::unique_ptr<KtSockStreamParser> p = NewParser(1);
  const std::string f = Frame("first");
  // Nine bytes: the header plus one payload byte, so a frame is left half done.
  EXPECT_TRUE(Feed(p.get(), f.substr(0, 9)).empty());
  p->Clear();
  EXPECT_EQ(1u, p->Flags());  // kept
  EXPECT_EQ((std::vector<Message>{{"second", true}}), Feed(p.get(), Frame("second")));
}

TEST(SockStreamParserTest, OutputOnEmptyQueueLeavesArgumentsAlone) {
  std::unique_ptr<KtSockStreamParser> p = NewParser();
  char marker = 0;
  char* data = &marker;
  unsigned len = 77;
  bool valid = false;
  // On an empty queue Output returns false and writes none of its output arguments.
  EXPECT_FALSE(p->Output(data, len, valid));
  EXPECT_EQ(&marker, data);
  EXPECT_EQ(77u, len);
}

TEST(SockStreamParserTest, NextInputDropsMessagesNotTaken) {
  std::unique_ptr<KtSockStreamParser> p = NewParser();
  const std::string two = Frame("a") + Frame("b");
  p->Input(const_cast<char*>(two.data()), static_cast<unsigned>(two.size()));
  char* data;
  unsigned len;
  bool valid;
  // Takes "a" but not "b"; the following Input discards "b", so only "c" comes out.
  ASSERT_TRUE(p->Output(data, len, valid));
  EXPECT_EQ((std::vector<Message>{{"c", true}}), Feed(p.get(), Frame("c")));
}

TEST(SockStreamParserTest, BaseParserFramesNothing) {
  // The empty parser keeps flags and limit at 0, ignores Input, and its Pack leaves frame null and
  // frame_len unchanged (9 stays 9).
  KtSockStreamParser& empty = KtSockStreamParser::EmptyParser();
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(nullptr, empty.CreateParser());
  EXPECT_EQ(0u, empty.Flags());
  empty.SetFlags(5);
  EXPECT_EQ(0u, empty.Flags());
  std::string f = Frame("abc");
  empty.Input(&f[0], static_cast<unsigned>(f.size()));
  char* data = nullptr;
  unsigned len = 0;
  bool valid = false;
  EXPECT_FALSE(empty.Output(data, len, valid));
  char* frame = nullptr;
  unsigned frame_len = 9, overhead = 9;
  empty.Pack(&f[0], 3, frame, frame_len, overhead);
  EXPECT_EQ(nullptr, frame);
  EXPECT_EQ(9u, frame_len);
  EXPECT_FALSE(empty.SetMaxFrameLength(100));
  EXPECT_EQ(0u, empty.MaxFrameLength());

  KtSockStreamParser& framer = KtSockStreamParser::DefaultParser();
  EXPECT_TRUE(framer.IsValid());
  EXPECT_EQ(0u, framer.Flags());
  EXPECT_EQ(KtSockStreamParser::kDefaultMaxFrameLength, framer.MaxFrameLength());
}

struct BadFrameCase {
  const char* name;
  std::string stream;
  unsigned long limit;
  int error;
  std::vector<Message> before;  // messages ahead of the bad frame
};

TEST(SockStreamParserTest, FramesThatCanNeverBeValidBreakTheStream) {
  // Writes the length, then the flags, each as 4 little-endian bytes, matching the header layout
  // of Frame.
  auto header = [](unsigned long length, unsigned long flags) {
    std::string h(8, '\0');
    for (int i = 0; i < 4; ++i) h[i] = static_cast<char>(length >> (8 * i));
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(flags >> (8 * i));
    return h;
  };
  // Lengths 0, 4 and 7 are below the 8-byte header and count as short. 128 MiB + 1 exceeds the
  // default limit, and 1025 exceeds a limit of 1024.
  const BadFrameCase cases[] = {
      {"length 4 data frame", header(4, 0) + "xxxx", 0, KtSockStreamParser::kErrorShortFrame, {}},
      {"length 0", header(0, 1), 0, KtSockStreamParser::kErrorShortFrame, {}},
      {"after a good frame", Frame("ok") + header(7, 0) + "1234567", 0, KtSockStreamParser::kErrorShortFrame,
       {{"ok", true}}},
      {"above the default limit", header(128u * 1024 * 1024 + 1, 0), 0, KtSockStreamParser::kErrorFrameTooLong, {}},
      {"largest length field", header(0xFFFFFFFFu, 0), 0, KtSockStreamParser::kErrorFrameTooLong, {}},
      {"above a set limit", header(1025, 0), 1024, KtSockStreamParser::kErrorFrameTooLong, {}},
  };
  for (const BadFrameCase& c : cases) {
    std::unique_ptr<KtSockStreamParser> p = NewParser();
    // A limit of 0 in a case means the default limit is kept.
    if (c.limit) {
      ASSERT_TRUE(p->SetMaxFrameLength(c.limit));
    }
    EXPECT_EQ(c.before, Feed(p.get(), c.stream)) << c.name;
    EXPECT_EQ(c.error, p->StreamError()) << c.name;
    // Nothing more comes out of a broken stream until Clear.
    EXPECT_TRUE(Feed(p.get(), Frame("later")).empty()) << c.name;
    p->Clear();
    EXPECT_EQ(0, p->StreamError());
    EXPECT_EQ((std::vector<Message>{{"again", true}}), Feed(p.get(), Frame("again"))) << c.name;
  }
}

TEST(SockStreamParserTest, LimitIsInheritedByCreatedParsers) {
  std::unique_ptr<KtSockStreamParser> p = NewParser();
  ASSERT_TRUE(p->SetMaxFrameLength(4096));
  std::unique_ptr<KtSockStreamParser> child(p->CreateParser());
  EXPECT_EQ(4096u, child->MaxFrameLength());
  EXPECT_EQ(0u, child->Flags());
  // A limit of 0 is refused.
  EXPECT_FALSE(p->SetMaxFrameLength(0));
  // A frame at the limit passes.
  EXPECT_EQ(1u, Feed(child.get(), Frame(std::string(4096 - 8, 'x'))).size());
}

// Any stream of frames, cut anywhere into slices of any size, yields the
// same messages, each delivered whole by the Input that completes it.
TEST(SockStreamParserTest, RandomSlicingYieldsTheSameMessages) {
  // A fixed seed makes every round reproducible.
  std::mt19937 rng(20261212);
  for (int round = 0; round < 200; ++round) {
    std::vector<Message> sent;
    std::string stream;
    const int frames = 1 + rng() % 20;
    for (int i = 0; i < frames; ++i) {
      // Control frames are mixed in at random and add no entry to sent, since they yield no
      // message.
      if (rng() % 8 == 0) stream += std::string("\x04\0\0\0\x02\0\0\0", 8);  // control
      // About one frame in four is up to 20000 bytes and the rest are under 40, so slices both
      // split large frames and batch small ones.
      const size_t size = rng() % 4 == 0 ? rng() % 20000 : rng() % 40;
      std::string payload(size, '\0');
      for (char& c : payload) c = static_cast<char>(rng());
      const unsigned long flags = rng() % 2;
      // Corruption is applied only to CRC-flagged, non-empty frames; those are expected to come
      // out marked invalid.
      const bool corrupt = flags && size > 0 && rng() % 5 == 0;
      stream += Frame(payload, flags, corrupt);
      sent.push_back(Message{payload, !corrupt});
    }
    std::unique_ptr<KtSockStreamParser> p = NewParser();
    std::vector<Message> got;
    size_t pos = 0;
    while (pos < stream.size()) {
      // One slice in three is at most 3 bytes, cutting headers apart; the others are up to 9000
      // bytes.
      const size_t max_slice = rng() % 3 == 0 ? 3 : 9000;
      // 1 + rng() % max_slice is never 0, so every pass advances, and the last slice is clipped to
      // what remains.
      const size_t n = std::min(stream.size() - pos, static_cast<size_t>(1 + rng() % max_slice));
      for (const Message& m : Feed(p.get(), stream.substr(pos, n))) got.push_back(m);
      pos += n;
    }
    ASSERT_EQ(sent, got) << "round " << round;
  }
}

}  // namespace
