// Byte layouts of messages, synchronous requests, replies and the
// framework's messages, and the framing rule.
#include "ipc/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ipc/framework_messages.h"
#include "ipc/hello_message.h"
#include "ipc/message_buffer.h"
#include "ipc/sync_message.h"

namespace ks {
namespace ipc {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes BytesOf(const Message& m) { return Bytes(m.data(), m.data() + m.size()); }

void PutU32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<unsigned char>(v >> (8 * i)));
}

Bytes Header(uint32_t payload, int32_t routing, uint32_t type, uint32_t flags) {
  Bytes b;
  PutU32(&b, payload);
  PutU32(&b, static_cast<uint32_t>(routing));
  PutU32(&b, type);
  PutU32(&b, flags);
  return b;
}

// Payload is 20 bytes: peer id 4, data length 4, "abc" padded to 4, flag 4 and tag 4; 10000 is
// 0x2710, stored low byte first.
TEST(MessageTest, RoutingMessageCarryingAbcToTheServer) {
  base::scoped_refptr<MessageBuffer> buffer(new MessageBuffer("abc", 3));
  std::unique_ptr<Message> m = ChannelMsg_RoutingMessage::New(10000, *buffer);
  ASSERT_TRUE(m);
  const Bytes expected = {
      20, 0, 0, 0,                // payload size
      0xFF, 0xFF, 0xFF, 0x7F,     // routing id 0x7FFFFFFF
      34, 0, 0, 0,                // type
      2, 0, 0, 0,                 // flags: normal priority
      0x10, 0x27, 0, 0,           // peer id 10000
      3, 0, 0, 0,                 // data length
      'a', 'b', 'c', 0,           // data and padding
      0, 0, 0, 0,                 // flag false
      0xFF, 0xFF, 0xFF, 0xFF,     // tag -1
  };
  EXPECT_EQ(BytesOf(*m), expected);

  int32_t peer = 0;
  base::scoped_refptr<MessageBuffer> read;
  ASSERT_TRUE(ChannelMsg_RoutingMessage::Read(*m, &peer, &read));
  EXPECT_EQ(peer, 10000);
  EXPECT_EQ(std::string(read->data().begin(), read->data().end()), "abc");
  EXPECT_FALSE(read->flag());
  EXPECT_EQ(read->tag(), -1);
}

TEST(MessageTest, RoutingMessageWithUnreadableBufferIsRejected) {
  // Peer id and a data block announcing more bytes than follow.
  Message m(kRoutingIdControl, ChannelMsg_RoutingMessage::kType, Message::PRIORITY_NORMAL);
  m.WriteInt(5);
  m.WriteInt(100);
  m.WriteInt(0);
  int32_t peer = -9;
  base::scoped_refptr<MessageBuffer> read;
  EXPECT_FALSE(ChannelMsg_RoutingMessage::Read(m, &peer, &read));
  // A failed Read leaves both outputs as they were: peer stays -9 and read stays null.
  EXPECT_EQ(peer, -9);
  EXPECT_FALSE(read);

  // An empty message of a different type is rejected too.
  Message other(kRoutingIdControl, 35, Message::PRIORITY_NORMAL);
  EXPECT_FALSE(ChannelMsg_RoutingMessage::Read(other, &peer, &read));
}

TEST(MessageTest, HelloMessages) {
  // Secret 0 adds nothing: the payload is just the 4-byte process id; secret 89 makes it 8.
  Bytes plain = Header(4, -2, 0xFFFF, 2);
  PutU32(&plain, 1234);
  EXPECT_EQ(BytesOf(*NewHelloMessage(1234, 0)), plain);

  Bytes with_secret = Header(8, -2, 0xFFFF, 2);
  PutU32(&with_secret, 1234);
  PutU32(&with_secret, 89);
  std::unique_ptr<Message> hello = NewHelloMessage(1234, 89);
  EXPECT_EQ(BytesOf(*hello), with_secret);
  EXPECT_TRUE(IsHelloMessage(*hello));
  EXPECT_FALSE(IsHelloMessage(Message(kRoutingIdControl, 0xFFFF, Message::PRIORITY_NORMAL)));
}

TEST(MessageTest, SyncRequestReplyAndErrorReply) {
  int32_t id_out = -1;
  std::unique_ptr<SyncMessage> request = ChannelMsg_ClientQueryId::NewRequest(&id_out);
  const int request_id = request->request_id();
  EXPECT_GT(request_id, 0);
  // Flag bits, as FlagsAreIndependentBits shows: 0x02 normal priority, 0x04 sync, 0x08 reply, 0x10
  // reply error, 0x20 unblock; a request carries sync and unblock and its payload starts with its
  // request id.
  Bytes expected = Header(4, 0x7FFFFFFF, 26, 0x02 | 0x04 | 0x20);
  PutU32(&expected, static_cast<uint32_t>(request_id));
  EXPECT_EQ(BytesOf(*request), expected);
  EXPECT_EQ(SyncMessage::GetMessageId(*request), request_id);

  std::unique_ptr<Message> reply = ChannelMsg_ClientQueryId::NewReply(*request, 4242);
  // A reply takes a fixed type, starts with the request id and then carries the output values,
  // hence payload 8.
  Bytes reply_bytes = Header(8, 0x7FFFFFFF, 0xFFFFFFF0, 0x02 | 0x08);
  PutU32(&reply_bytes, static_cast<uint32_t>(request_id));
  PutU32(&reply_bytes, 4242);
  EXPECT_EQ(BytesOf(*reply), reply_bytes);
  EXPECT_TRUE(SyncMessage::IsMessageReplyTo(*reply, request_id));
  EXPECT_FALSE(SyncMessage::IsMessageReplyTo(*reply, request_id + 1));
  EXPECT_FALSE(SyncMessage::IsMessageReplyTo(*request, request_id));  // not a reply

  std::unique_ptr<MessageReplyDeserializer> deserializer = request->TakeReplyDeserializer();
  ASSERT_TRUE(deserializer->SerializeOutputParameters(*reply));
  EXPECT_EQ(id_out, 4242);

  std::unique_ptr<Message> error = SyncMessage::GenerateErrorReply(*request);
  Bytes error_bytes = Header(4, 0x7FFFFFFF, 0xFFFFFFF0, 0x02 | 0x08 | 0x10);
  PutU32(&error_bytes, static_cast<uint32_t>(request_id));
  EXPECT_EQ(BytesOf(*error), error_bytes);
  id_out = -1;
  // An error reply has only the request id, so deserializing fails and leaves id_out untouched.
  EXPECT_FALSE(deserializer->SerializeOutputParameters(*error));  // no output values
  EXPECT_EQ(id_out, -1);
}

TEST(MessageTest, RequestIdsComeFromOneIncreasingCounter) {
  std::string out;
  std::unique_ptr<SyncMessage> a = ChannelMsg_ClientHostRequestService::NewRequest(&out);
  std::unique_ptr<SyncMessage> b = ChannelMsg_ClientHostRequestService::NewRequest(&out);
  // Request ids come from one counter shared by the request types, so back-to-back requests differ
  // by exactly 1.
  EXPECT_EQ(b->request_id(), a->request_id() + 1);
  // Neither request nor reply: the id is 0.
  Message plain(kRoutingIdControl, 19, Message::PRIORITY_NORMAL);
  plain.WriteInt(77);
  EXPECT_EQ(SyncMessage::GetMessageId(plain), 0);
}

TEST(MessageTest, ServiceReplyCarriesTheChannelIdString) {
  std::string channel_id = "unchanged";
  std::unique_ptr<SyncMessage> request = ChannelMsg_ClientHostRequestService::NewRequest(&channel_id);
  std::unique_ptr<Message> reply = ChannelMsg_ClientHostRequestService::NewReply(*request, "1.2.3\\4");
  ASSERT_TRUE(request->TakeReplyDeserializer()->SerializeOutputParameters(*reply));
  EXPECT_EQ(channel_id, "1.2.3\\4");

  // An empty answer is a 4-byte zero length.
  std::unique_ptr<Message> empty = ChannelMsg_ClientHostRequestService::NewReply(*request, "");
  // 4 bytes of request id plus 4 bytes of zero length.
  EXPECT_EQ(empty->payload_size(), 8u);
}

TEST(MessageTest, FindNextNeedsTheWholeMessage) {
  Message m(kRoutingIdControl, 34, Message::PRIORITY_NORMAL);
  m.WriteInt(1);
  const std::string wire(m.data(), m.size());  // 20 bytes
  struct Case {
    size_t available;
    bool complete;
  };
  for (Case c : {Case{0, false}, Case{3, false}, Case{4, false}, Case{16, false}, Case{19, false},
                 Case{20, true}, Case{40, true}}) {
    std::string bytes = wire + std::string(20, 'x');
    const char* found = Message::FindNext(bytes.data(), bytes.data() + c.available);
    if (c.complete) {
      EXPECT_EQ(found, bytes.data() + 20) << c.available;
    } else {
      EXPECT_EQ(found, nullptr) << c.available;
    }
  }
  // A payload size that would overflow the end pointer is incomplete.
  Bytes huge = Header(0xFFFFFFF8u, 0, 0, 0);
  const char* h = reinterpret_cast<const char*>(huge.data());
  EXPECT_EQ(Message::FindNext(h, h + huge.size()), nullptr);
}

TEST(MessageTest, ReceivedViewsNeedASixteenByteHeader) {
  Message m(5, 6, Message::PRIORITY_NORMAL);
  m.WriteString("x");
  Message view(m.data(), m.size());
  ASSERT_TRUE(view.is_valid());
  EXPECT_EQ(view.routing_id(), 5);
  EXPECT_EQ(view.type(), 6u);
  EXPECT_EQ(view.priority(), Message::PRIORITY_NORMAL);

  // Payload size 0 in 8 bytes: a 4-multiple header of 8, too short.
  Bytes short_header = {0, 0, 0, 0, 1, 0, 0, 0};
  Message bad(reinterpret_cast<const char*>(short_header.data()), short_header.size());
  EXPECT_FALSE(bad.is_valid());
  // An invalid view reads type 0 and gives no readable payload.
  EXPECT_EQ(bad.type(), 0u);
  PickleIterator iter(bad);
  int i;
  EXPECT_FALSE(iter.ReadInt(&i));
}

TEST(MessageTest, FlagsAreIndependentBits) {
  Message m(kRoutingIdControl, 1, Message::PRIORITY_NORMAL);
  EXPECT_EQ(m.flags(), 2u);
  m.set_sync();
  m.set_unblock(true);
  // 0x02 + 0x04 sync + 0x20 unblock.
  EXPECT_EQ(m.flags(), 0x26u);
  m.set_unblock(false);
  m.set_reply();
  m.set_reply_error();
  // Clearing unblock leaves sync; 0x02 + 0x04 + 0x08 reply + 0x10 reply error = 0x1E.
  EXPECT_EQ(m.flags(), 0x1Eu);
  EXPECT_TRUE(m.is_sync() && m.is_reply() && m.is_reply_error() && !m.should_unblock());
}

}  // namespace
}  // namespace ipc
}  // namespace ks
