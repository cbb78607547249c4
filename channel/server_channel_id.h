// The communication ids of server channels.
//
// One process-wide counter starts at the process id + 9999; every
// ServerChannel takes the next value when it is constructed, so the first
// server channel of a process (a server's service pipe) is process id +
// 10000 and the per-client channels that follow are + 10001, + 10002, ...
// Peers in other processes read these ids as they are; the scheme is part
// of the protocol.
#ifndef KS_CHANNEL_SERVER_CHANNEL_ID_H_
#define KS_CHANNEL_SERVER_CHANNEL_ID_H_

#include <atomic>
#include <cstdint>

namespace ks {
namespace channel {

class ServerChannelIdCounter {
 public:
  explicit ServerChannelIdCounter(uint32_t process_id)
      : last_(static_cast<int32_t>(process_id) + 9999) {}

  // Any thread.
  int32_t Next() { return last_.fetch_add(1) + 1; }

 private:
  std::atomic<int32_t> last_;
};

// The next id from this process's counter (created on first use).
int32_t NextServerChannelId();

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_SERVER_CHANNEL_ID_H_
