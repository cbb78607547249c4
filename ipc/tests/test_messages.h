// The messages the channel tests and their peer program exchange.
#ifndef KS_IPC_TESTS_TEST_MESSAGES_H_
#define KS_IPC_TESTS_TEST_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ipc/message.h"

namespace ks {
namespace ipc {
namespace test {

// Message types the peer program understands (see ipc_test_peer.cc).
constexpr uint32_t kEchoedType = 7;     // echoed back by echo-client
constexpr uint32_t kBytewiseType = 8;   // raw-client's byte-by-byte message
constexpr uint32_t kQuitType = 999;     // makes a peer close and exit
constexpr uint32_t kErrorReplyType = 100;
constexpr uint32_t kNoReplyType = 101;
constexpr uint32_t kIncrementType = 102;
constexpr uint32_t kVanishType = 104;
constexpr int32_t kServerQueryIdAnswer = 4242;

// A kEchoedType message carrying `index` and `size` filler bytes.
std::unique_ptr<Message> NewTestMessage(int index, size_t size);
// The index of such a message, -1 when unreadable or the filler is wrong.
int ReadTestMessage(const Message& message);

}  // namespace test
}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_TESTS_TEST_MESSAGES_H_
