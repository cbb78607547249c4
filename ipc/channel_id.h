// Channel ids: the text that names a channel's pipe, optionally followed by
// a backslash and a decimal secret.
//
// Without a backslash the pipe is "\\.\pipe\chrome." + id and the secret is
// 0. With one, the secret is the integer after it and the pipe name takes
// the characters before the backslash except the last one: both ends apply
// this rule, so they meet on the same pipe ("1234.0.567\89" opens
// "\\.\pipe\chrome.1234.0.56" with secret 89). Peers built separately rely
// on it; it must not be "fixed".
#ifndef KS_IPC_CHANNEL_ID_H_
#define KS_IPC_CHANNEL_ID_H_

#include <cstdint>
#include <string>

namespace ks {
namespace ipc {

struct PipeName {
  std::wstring name;  // the full pipe path, for CreateNamedPipeW / CreateFileW
  int32_t secret = 0;
};

// `channel_id` is UTF-8.
PipeName PipeNameForChannelId(const std::string& channel_id);

// A fresh id for a per-client pipe: [prefix "."] "%d.%u.%d" (process id, a
// process-wide counter from 0, a random integer in 0..0x7FFFFFFF), then a
// backslash and a random non-zero secret in 1..0x7FFFFFFF. Any thread.
std::string GenerateVerifiedChannelId(const std::string& prefix);

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_CHANNEL_ID_H_
