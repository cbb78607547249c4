// The read side of the channel protocol, fed bytes directly: framing
// across reads, the hello and its secret, the size limit, hostile input.
#include "ipc/channel_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ipc/hello_message.h"

namespace ks {
namespace ipc {
namespace {

using Error = ChannelReader::Error;

// Records each hello and message in arrival order. Both callbacks return `open`, and a false
// return tells the reader the channel closed, which the closing test uses to stop dispatch.
class RecordingDelegate : public ChannelReader::Delegate {
 public:
  bool OnHelloReceived(int32_t peer_pid) override {
    hellos.push_back(peer_pid);
    return open;
  }
  bool OnMessageReceived(const Message& message) override {
    types.push_back(message.type());
    // Keeps only the payload, so tests compare it with the wire bytes after kHeaderSize.
    payloads.emplace_back(message.payload(), message.payload_size());
    return open;
  }
  std::vector<int32_t> hellos;
  std::vector<uint32_t> types;
  std::vector<std::string> payloads;
  bool open = true;
};

// The exact bytes the reader would get from the pipe, header and payload.
std::string Wire(const Message& m) { return std::string(m.data(), m.size()); }

// The payload is the written string: its 32-bit length, its bytes, then padding.
std::string WireMessage(uint32_t type, const std::string& payload_text) {
  Message m(kRoutingIdControl, type, Message::PRIORITY_NORMAL);
  m.WriteString(payload_text);
  return Wire(m);
}

// Feeds `bytes` through the reader's own buffers, `chunk` bytes (at most)
// per read; returns the first error.
Error Feed(ChannelReader* reader, const std::string& bytes, size_t chunk) {
  size_t offset = 0;
  while (offset < bytes.size()) {
    size_t capacity = 0;
    char* buffer = reader->GetReadBuffer(&capacity);
    // Each read is bounded by the offered buffer, the chunk size and what is left; e.g. 10 bytes
    // left with chunk 4 and enough capacity gives reads of 4, 4 and 2.
    const size_t n = std::min({capacity, chunk, bytes.size() - offset});
    std::memcpy(buffer, bytes.data() + offset, n);
    offset += n;
    const Error error = reader->OnBytesRead(n);
    // Stops at the first error, so no later bytes reach a failed reader.
    if (error != Error::kNone) return error;
  }
  return Error::kNone;
}

TEST(ChannelReaderTest, MessagesInOneReadAreDispatchedInOrder) {
  RecordingDelegate delegate;
  // The second argument is the secret the reader expects (0: none checked) and the third the size
  // limit.
  ChannelReader reader(&delegate, 0, 1 << 20);
  std::string bytes = Wire(*NewHelloMessage(77, 0));
  for (uint32_t t = 1; t <= 50; ++t) bytes += WireMessage(t, std::string(t, 'a'));
  // All 51 frames must fit one read buffer, so the single Feed really hands them over in one read.
  ASSERT_LE(bytes.size(), ChannelReader::kMinReadSize);
  ASSERT_EQ(Feed(&reader, bytes, bytes.size()), Error::kNone);
  EXPECT_EQ(delegate.hellos, std::vector<int32_t>{77});
  EXPECT_EQ(reader.peer_pid(), 77);
  ASSERT_EQ(delegate.types.size(), 50u);
  for (uint32_t t = 1; t <= 50; ++t) EXPECT_EQ(delegate.types[t - 1], t);
  // Nothing partial is left once the last complete frame has been dispatched.
  EXPECT_EQ(reader.pending_bytes(), 0u);
}

TEST(ChannelReaderTest, MessageSplitAcrossReadsIsDispatchedOnceAfterItsLastByte) {
  RecordingDelegate delegate;
  ChannelReader reader(&delegate, 0, 1 << 20);
  const std::string message = WireMessage(9, std::string(300, 'z'));
  // All but the last byte go in one at a time, and no dispatch may happen before the frame is
  // whole.
  for (size_t i = 0; i + 1 < message.size(); ++i) {
    ASSERT_EQ(Feed(&reader, message.substr(i, 1), 1), Error::kNone);
    ASSERT_TRUE(delegate.types.empty()) << "dispatched after " << i + 1 << " bytes";
  }
  ASSERT_EQ(Feed(&reader, message.substr(message.size() - 1), 1), Error::kNone);
  ASSERT_EQ(delegate.types, std::vector<uint32_t>{9});
  EXPECT_EQ(delegate.payloads[0], message.substr(Message::kHeaderSize));
}

TEST(ChannelReaderTest, ChunkingNeverChangesWhatIsDispatched) {
  std::string bytes;
  std::vector<std::string> payloads;
  std::mt19937 rng(7);
  for (int i = 0; i < 40; ++i) {
    // Sizes around the read buffer and well past it (direct reads).
    const size_t size = i % 5 == 0 ? 200000 + rng() % 5000 : rng() % 9000;
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(rng());
    bytes += WireMessage(static_cast<uint32_t>(i), text);
    payloads.push_back(text);
  }
  // The chunk sizes range from one read for most frames down to 7, which splits even the size
  // field; 4096 and 4095 differ by one byte so frame edges fall at different places.
  for (size_t chunk : {size_t{1} << 20, size_t{4096}, size_t{4095}, size_t{1000}, size_t{7}}) {
    SCOPED_TRACE(chunk);
    RecordingDelegate delegate;
    ChannelReader reader(&delegate, 0, 1 << 20);
    ASSERT_EQ(Feed(&reader, bytes, chunk), Error::kNone);
    ASSERT_EQ(delegate.payloads.size(), payloads.size());
    for (size_t i = 0; i < payloads.size(); ++i) {
      // The payload is the string as written: length, bytes, padding.
      uint32_t length;
      // The first four payload bytes are the length; e.g. a 300-byte text reads back 300, followed
      // by that text.
      std::memcpy(&length, delegate.payloads[i].data(), 4);
      ASSERT_EQ(length, payloads[i].size());
      ASSERT_EQ(delegate.payloads[i].substr(4, length), payloads[i]);
    }
  }
}

TEST(ChannelReaderTest, ValidatingReaderWantsTheRightSecretFirst) {
  struct Case {
    const char* name;
    std::string bytes;
    Error error;
    size_t hellos;
  };
  const std::string message = WireMessage(5, "x");
  // A hello with no process id written, which the validating reader rejects as kBadHello.
  Message no_pid(kRoutingIdNone, kHelloMessageType, Message::PRIORITY_NORMAL);
  const Case cases[] = {
      {"right secret", Wire(*NewHelloMessage(1, 4321)) + message, Error::kNone, 1},
      {"wrong secret", Wire(*NewHelloMessage(1, 4322)) + message, Error::kWrongSecret, 0},
      {"no secret", Wire(*NewHelloMessage(1, 0)) + message, Error::kWrongSecret, 0},
      {"message before hello", message + Wire(*NewHelloMessage(1, 4321)), Error::kMessageBeforeHello, 0},
      {"hello without process id", Wire(no_pid), Error::kBadHello, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDelegate delegate;
    // Only the first case's hello carries 4321, the secret this reader expects.
    ChannelReader reader(&delegate, 4321, 1 << 20);
    EXPECT_EQ(Feed(&reader, c.bytes, c.bytes.size()), c.error);
    EXPECT_EQ(delegate.hellos.size(), c.hellos);
    // On any error nothing is dispatched, not even the message after a rejected hello.
    EXPECT_EQ(delegate.types.size(), c.error == Error::kNone ? 1u : 0u);
    // validating() stays true until a hello with the right secret has been read.
    EXPECT_EQ(reader.validating(), c.error != Error::kNone);
  }
}

TEST(ChannelReaderTest, NonValidatingReaderIgnoresASecret) {
  RecordingDelegate delegate;
  ChannelReader reader(&delegate, 0, 1 << 20);
  // A message before the hello and an unchecked secret both pass when no secret is expected.
  const std::string bytes = WireMessage(5, "before hello") + Wire(*NewHelloMessage(3, 999));
  ASSERT_EQ(Feed(&reader, bytes, bytes.size()), Error::kNone);
  EXPECT_EQ(delegate.types, std::vector<uint32_t>{5});
  EXPECT_EQ(delegate.hellos, std::vector<int32_t>{3});
}

TEST(ChannelReaderTest, SizeLimitIsAppliedAsSoonAsTheSizeIsKnown) {
  constexpr size_t kLimit = 256;
  // A message of exactly the limit passes; one byte more fails on its first
  // four bytes, before anything else arrives.
  Message at_limit(kRoutingIdControl, 1, Message::PRIORITY_NORMAL);
  // The payload fills the frame to exactly kLimit bytes, header included.
  at_limit.WriteBytes(std::string(kLimit - Message::kHeaderSize, 'q').data(), kLimit - Message::kHeaderSize);
  ASSERT_EQ(at_limit.size(), kLimit);
  {
    RecordingDelegate delegate;
    ChannelReader reader(&delegate, 0, kLimit);
    EXPECT_EQ(Feed(&reader, Wire(at_limit), 10), Error::kNone);
    EXPECT_EQ(delegate.types.size(), 1u);
  }
  // One byte over the limit, and two sizes near 2^32 where adding the header would wrap a 32-bit
  // sum; all must count as too big.
  for (uint32_t payload : {static_cast<uint32_t>(kLimit - Message::kHeaderSize + 1), 0xFFFFFFF0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(payload);
    RecordingDelegate delegate;
    ChannelReader reader(&delegate, 0, kLimit);
    std::string size_field(4, '\0');
    std::memcpy(&size_field[0], &payload, 4);
    // Only the four size bytes are sent, so the error must come before any further byte.
    EXPECT_EQ(Feed(&reader, size_field, 4), Error::kMessageTooBig);
    // A failed reader keeps nothing buffered.
    EXPECT_EQ(reader.pending_bytes(), 0u);
  }
}

TEST(ChannelReaderTest, RealLimitIs128MiB) {
  RecordingDelegate delegate;
  ChannelReader reader(&delegate, 0, 128u * 1024 * 1024);
  // One byte past 128 MiB once the 16-byte header is added.
  const uint32_t over = 128u * 1024 * 1024 - Message::kHeaderSize + 1;
  std::string header(16, '\0');
  std::memcpy(&header[0], &over, 4);
  EXPECT_EQ(Feed(&reader, header, 16), Error::kMessageTooBig);
}

TEST(ChannelReaderTest, NothingMoreIsDispatchedOnceTheChannelClosed) {
  RecordingDelegate delegate;
  // The first dispatch returns false, so the reader stops after it.
  delegate.open = false;  // the first callback closes the channel
  ChannelReader reader(&delegate, 0, 1 << 20);
  const std::string bytes = WireMessage(1, "a") + WireMessage(2, "b") + WireMessage(3, "c");
  EXPECT_EQ(Feed(&reader, bytes, bytes.size()), Error::kNone);
  EXPECT_EQ(delegate.types, std::vector<uint32_t>{1});
  // Later reads dispatch nothing either, yet report no error.
  EXPECT_EQ(Feed(&reader, WireMessage(4, "d"), 100), Error::kNone);
  EXPECT_EQ(delegate.types, std::vector<uint32_t>{1});
}

TEST(ChannelReaderTest, RandomBytesNeverBreakTheReader) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(1 + rng() % 3000, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    // Half of the rounds get plausible sizes, so many frames parse.
    if (round % 2) {
      // Steps of 16 to 79 bytes, each planting a size from 0 to 63.
      for (size_t at = 0; at + 4 <= bytes.size(); at += 16 + rng() % 64) {
        const uint32_t size = rng() % 64;
        std::memcpy(&bytes[at], &size, 4);
      }
    }
    RecordingDelegate delegate;
    // Every third round expects secret 42, so random hellos are checked against a secret too.
    ChannelReader reader(&delegate, round % 3 == 0 ? 42 : 0, 1 << 16);
    // Any outcome will do, as long as it is one: an error leaves nothing
    // buffered, success leaves at most one partial message.
    const Error error = Feed(&reader, bytes, 1 + rng() % 700);
    if (error != Error::kNone) {
      EXPECT_EQ(reader.pending_bytes(), 0u);
    } else {
      // A success leaves less than the 1 << 16 size limit buffered.
      EXPECT_LT(reader.pending_bytes(), size_t{1} << 16);
    }
  }
}

}  // namespace
}  // namespace ipc
}  // namespace ks
