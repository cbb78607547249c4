/*
 * Builds and parses the framework's control messages. Each request carries a reply deserializer
 * that writes the reply's one field into the caller's variable. Replies are built from the request
 * with SyncMessage::GenerateReply, and routing messages pair a peer id with an encoded
 * MessageBuffer.
 */
#include "ipc/framework_messages.h"

namespace ks {
namespace ipc {

std::unique_ptr<SyncMessage> ChannelMsg_ClientHostRequestService::NewRequest(std::string* channel_id) {
  // The request itself has no parameters; the lambda holds only the pointer and writes through it
  // when a reply is deserialized.
  return std::make_unique<SyncMessage>(
      kRoutingIdControl, kType, Message::PRIORITY_NORMAL,
      MakeReplyDeserializer([channel_id](PickleIterator* iter) { return iter->ReadString(channel_id); }));
}

std::unique_ptr<Message> ChannelMsg_ClientHostRequestService::NewReply(const Message& request,
                                                                       const std::string& channel_id) {
  std::unique_ptr<Message> reply = SyncMessage::GenerateReply(request);
  // If the id cannot be written, the client gets an error reply instead of a reply that lacks its
  // id.
  if (!reply->WriteString(channel_id)) return SyncMessage::GenerateErrorReply(request);
  return reply;
}

std::unique_ptr<SyncMessage> ChannelMsg_ClientQueryId::NewRequest(int32_t* communication_id) {
  return std::make_unique<SyncMessage>(
      kRoutingIdControl, kType, Message::PRIORITY_NORMAL,
      MakeReplyDeserializer([communication_id](PickleIterator* iter) { return iter->ReadInt(communication_id); }));
}

std::unique_ptr<Message> ChannelMsg_ClientQueryId::NewReply(const Message& request, int32_t communication_id) {
  std::unique_ptr<Message> reply = SyncMessage::GenerateReply(request);
  reply->WriteInt(communication_id);
  return reply;
}

std::unique_ptr<Message> ChannelMsg_RoutingMessage::New(int32_t peer_id, const MessageBuffer& buffer) {
  auto message = std::make_unique<Message>(kRoutingIdControl, kType, Message::PRIORITY_NORMAL);
  // If either write fails the result is null, so a half-written message is never returned.
  if (!message->WriteInt(peer_id) || !buffer.WriteTo(message.get())) return nullptr;
  return message;
}

bool ChannelMsg_RoutingMessage::Read(const Message& message, int32_t* peer_id,
                                     base::scoped_refptr<MessageBuffer>* buffer) {
  // Only the type is checked; the routing id is not examined.
  if (message.type() != kType) return false;
  PickleIterator iter(message);
  int32_t id;
  if (!iter.ReadInt(&id)) return false;
  // The fields are read into locals and a fresh buffer, and the outputs are assigned only after
  // every read has succeeded.
  base::scoped_refptr<MessageBuffer> read(new MessageBuffer);
  if (!read->ReadFrom(&iter)) return false;
  *peer_id = id;
  *buffer = std::move(read);
  return true;
}

}  // namespace ipc
}  // namespace ks
