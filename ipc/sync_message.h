// Synchronous requests and their replies.
//
// A SyncMessage is a Message with flags 0x04 (sync) and 0x20 (unblock)
// whose payload starts with a 32-bit request id from a process-wide
// counter; the input values follow. Its reply has routing id and priority
// of the request, type kReplyMessageType, flag 0x08 (reply), and a payload
// that starts with the same request id, followed by the output values, or
// nothing more with flag 0x10 (reply error) when the receiver could not
// handle the request.
//
// The request carries a MessageReplyDeserializer that reads the output
// values from the reply into the sender's variables; the channel that
// sends the request takes it over and runs it, on its I/O thread, while the
// sender is blocked, so the variables stay valid.
#ifndef KS_IPC_SYNC_MESSAGE_H_
#define KS_IPC_SYNC_MESSAGE_H_

#include <memory>
#include <utility>

#include "ipc/message.h"

namespace ks {
namespace ipc {

class MessageReplyDeserializer {
 public:
  virtual ~MessageReplyDeserializer() = default;

  // Reads the output values of `reply` (skipping its request id). False for
  // an error reply or when a value cannot be read.
  bool SerializeOutputParameters(const Message& reply);

 private:
  virtual bool ReadOutputs(PickleIterator* iter) = 0;
};

// A deserializer from a callable bool(PickleIterator*).
template <class F>
class FunctionReplyDeserializer : public MessageReplyDeserializer {
 public:
  explicit FunctionReplyDeserializer(F read) : read_(std::move(read)) {}

 private:
  bool ReadOutputs(PickleIterator* iter) override { return read_(iter); }
  F read_;
};

template <class F>
std::unique_ptr<MessageReplyDeserializer> MakeReplyDeserializer(F read) {
  return std::make_unique<FunctionReplyDeserializer<F>>(std::move(read));
}

class SyncMessage : public Message {
 public:
  // Takes the next request id and writes it as the first payload value.
  SyncMessage(int32_t routing_id, uint32_t type, PriorityValue priority,
               std::unique_ptr<MessageReplyDeserializer> deserializer);

  int request_id() const { return request_id_; }
  // Hands the deserializer over (to the channel that sends the request).
  std::unique_ptr<MessageReplyDeserializer> TakeReplyDeserializer() { return std::move(deserializer_); }

  // The request id of a request or reply; 0 for a message that is neither.
  static int GetMessageId(const Message& message);
  // True when `message` is a reply (flag 0x08) to request `request_id`.
  static bool IsMessageReplyTo(const Message& message, int request_id);
  // An iterator over the values after the request id.
  static PickleIterator GetDataIterator(const Message& message);
  // A reply to `request` carrying its request id; the caller writes the
  // output values.
  static std::unique_ptr<Message> GenerateReply(const Message& request);
  // A reply with flag 0x10 and no output values.
  static std::unique_ptr<Message> GenerateErrorReply(const Message& request);

 private:
  int request_id_;
  std::unique_ptr<MessageReplyDeserializer> deserializer_;
};

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_SYNC_MESSAGE_H_
