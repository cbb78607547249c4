/*
 * Builds and checks the kEchoedType test message: an int index, then a filler string whose bytes
 * run through 'a' to 'z' starting at the index.
 */
#include "test_messages.h"

#include <string>

namespace ks {
namespace ipc {
namespace test {

std::unique_ptr<Message> NewTestMessage(int index, size_t size) {
  auto message = std::make_unique<Message>(kRoutingIdControl, kEchoedType, Message::PRIORITY_NORMAL);
  message->WriteInt(index);
  std::string filler(size, '\0');
  // index 2, size 3 gives "cde"; index 25 starts the filler at 'z', then wraps to 'a'.
  for (size_t i = 0; i < size; ++i) filler[i] = static_cast<char>('a' + (index + i) % 26);
  message->WriteString(filler);
  return message;
}

int ReadTestMessage(const Message& message) {
  PickleIterator iter(message);
  int index;
  std::string filler;
  // A wrong type, a short read or a bad filler byte all give -1.
  if (message.type() != kEchoedType || !iter.ReadInt(&index) || !iter.ReadString(&filler)) return -1;
  for (size_t i = 0; i < filler.size(); ++i) {
    if (filler[i] != static_cast<char>('a' + (index + i) % 26)) return -1;
  }
  return index;
}

}  // namespace test
}  // namespace ipc
}  // namespace ks
