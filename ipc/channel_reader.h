// ChannelReader: the read side of a channel's protocol, without the pipe.
// Internal to the channel.
//
// It hands out the buffer the next read goes into, takes the number of
// bytes read, splits them into whole messages (Message::FindNext), keeps a
// trailing partial message for the next read, and applies the connection
// rules: the peer's hello gives its process id; a reader created with a
// non-zero secret (a validating server) accepts nothing but a hello with
// that secret first; a message announcing more than the size limit fails
// the channel as soon as its size field is known.
//
// Read sizes adapt to the traffic, because under load each read is a
// system call and its completion another: reads start at 4096 bytes and
// double (up to kMaxReadSize) while they come back full, halving again when
// they come back mostly empty. When a partial message needs more than the
// read size, the next read asks for the rest of that message, in windows
// that grow with what has arrived (so a peer that only announces a large
// message does not make the reader allocate it). All reads land in one
// buffer, behind the partial message they continue.
//
// One thread (the channel's IO thread).
#ifndef KS_IPC_CHANNEL_READER_H_
#define KS_IPC_CHANNEL_READER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ipc/message.h"

namespace ks {
namespace ipc {

class ChannelReader {
 public:
  class Delegate {
   public:
    // The peer's hello was accepted. Return false when the channel closed
    // during the call: the reader then stops dispatching.
    virtual bool OnHelloReceived(int32_t peer_pid) = 0;
    // Any other message; `message` is valid during the call only. Return
    // false as above.
    virtual bool OnMessageReceived(const Message& message) = 0;

   protected:
    ~Delegate() = default;
  };

  enum class Error {
    kNone,
    kMessageTooBig,       // a message larger than the limit
    kMessageBeforeHello,  // a validating reader got something else first
    kBadHello,            // a hello whose process id cannot be read
    kWrongSecret,         // a hello without the expected secret
  };

  static constexpr size_t kMinReadSize = 4096;
  static constexpr size_t kMaxReadSize = 256 * 1024;

  // `secret` 0: no validation.
  ChannelReader(Delegate* delegate, int32_t secret, size_t max_message_size);
  ChannelReader(const ChannelReader&) = delete;
  ChannelReader& operator=(const ChannelReader&) = delete;

  // Where the next read goes and how many bytes it may take.
  char* GetReadBuffer(size_t* capacity);
  // Takes `n` bytes the last read put into GetReadBuffer()'s buffer (`n`
  // at most the capacity it gave) and dispatches every whole message in
  // order. kNone: keep reading (also
  // when a delegate call reported the channel closed). Anything else: the
  // channel must fail; the partial message is discarded.
  Error OnBytesRead(size_t n);

  int32_t peer_pid() const { return peer_pid_; }
  bool validating() const { return validating_; }
  // Bytes of an incomplete message held for the next read.
  size_t pending_bytes() const { return size_; }
  // The size of the next read when no partial message asks for more.
  size_t read_size() const { return read_size_; }

 private:
  // Dispatches the whole messages in [*begin, end), advancing *begin past
  // them; stops early on an error or when the channel closed.
  Error DispatchMessages(const char** begin, const char* end);
  Error DispatchMessage(const Message& message);
  // Bytes still missing from the partial message, 0 when its size is not
  // known yet.
  size_t MissingBytesOfPendingMessage() const;
  void AdaptReadSize(size_t asked, size_t got);
  void Discard();

  Delegate* const delegate_;
  const int32_t secret_;
  const size_t max_message_size_;
  bool validating_;
  bool stopped_ = false;
  int32_t peer_pid_ = -1;

  // buffer_[0, size_) holds the bytes of an incomplete message; reads go
  // behind them. The vector may be larger than size_ + the next read.
  std::vector<char> buffer_;
  size_t size_ = 0;
  size_t read_size_ = kMinReadSize;
  // What the last GetReadBuffer offered, and whether it was the rest of a
  // partial message rather than a read of read_size_.
  size_t last_capacity_ = 0;
  bool last_read_direct_ = false;
};

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_CHANNEL_READER_H_
