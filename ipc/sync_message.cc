/*
 * Builds synchronous requests and their replies, and reads the request id back from either. Each
 * request takes an id from a process-wide counter and writes it as its first payload int.
 * GetMessageId reads that int back, GetDataIterator skips it for the output reader, and
 * GenerateReply copies it into a new reply so the two can be paired.
 */
#include "ipc/sync_message.h"

#include <atomic>

namespace ks {
namespace ipc {

namespace {
// fetch_add returns the old value and the constructor adds 1, so the first request gets id 1 and
// the next gets 2, which keeps 0 free as the "no id" result.
std::atomic<int> g_next_request_id{0};
}  // namespace

bool MessageReplyDeserializer::SerializeOutputParameters(const Message& reply) {
  // An error reply carries no outputs, so it fails before anything is read.
  if (reply.is_reply_error()) return false;
  PickleIterator iter = SyncMessage::GetDataIterator(reply);
  return ReadOutputs(&iter);
}

SyncMessage::SyncMessage(int32_t routing_id, uint32_t type, PriorityValue priority,
                         std::unique_ptr<MessageReplyDeserializer> deserializer)
    : Message(routing_id, type, priority),
      request_id_(g_next_request_id.fetch_add(1) + 1),
      deserializer_(std::move(deserializer)) {
  set_sync();
  set_unblock(true);
  // The id must come before any input value, since GetMessageId and GetDataIterator expect it at
  // the front.
  WriteInt(request_id_);
}

int SyncMessage::GetMessageId(const Message& message) {
  if (!message.is_sync() && !message.is_reply()) return 0;
  PickleIterator iter(message);
  int id = 0;
  // A payload too short to hold an int also gives 0.
  return iter.ReadInt(&id) ? id : 0;
}

bool SyncMessage::IsMessageReplyTo(const Message& message, int request_id) {
  return message.is_reply() && GetMessageId(message) == request_id;
}

PickleIterator SyncMessage::GetDataIterator(const Message& message) {
  PickleIterator iter(message);
  iter.SkipBytes(sizeof(int));
  return iter;
}

std::unique_ptr<Message> SyncMessage::GenerateReply(const Message& request) {
  auto reply = std::make_unique<Message>(request.routing_id(), kReplyMessageType, request.priority());
  reply->set_reply();
  // Copies the request's id so IsMessageReplyTo can pair the reply with its request.
  reply->WriteInt(GetMessageId(request));
  return reply;
}

std::unique_ptr<Message> SyncMessage::GenerateErrorReply(const Message& request) {
  std::unique_ptr<Message> reply = GenerateReply(request);
  reply->set_reply_error();
  return reply;
}

}  // namespace ipc
}  // namespace ks
