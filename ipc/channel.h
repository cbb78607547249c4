// Channel: one bidirectional, message-framed connection between two
// processes over a Windows named pipe.
//
// A server (mode 1) creates the pipe as its first and only instance and
// waits for one client; a client (mode 2) opens an existing pipe. Each end
// first sends a hello carrying its process id (and, from a client whose
// channel id has a secret, that secret); a server whose channel id has a
// secret accepts nothing before a hello with the right secret.
//
// Threads: construct anywhere; after Connect() every call, and every
// Listener callback, happens on the IO thread whose loop (a
// MessageLoopForIO) runs the pipe's I/O. The Listener is not owned and must
// outlive the channel; it may Close() the channel from its callbacks but
// must not destroy it there.
//
// Failure: a read or write error, a closed pipe, a message larger than
// kMaximumMessageSize, a message before a validated hello or a wrong secret
// closes the channel and calls OnChannelError once. A closed channel is
// never reopened.
#ifndef KS_IPC_CHANNEL_H_
#define KS_IPC_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ipc/message.h"
#include "ipc/sender.h"

namespace ks {
namespace ipc {

class ChannelImpl;

class Channel : public Sender {
 public:
  enum Mode { MODE_SERVER = 1, MODE_CLIENT = 2 };

  class Listener {
   public:
    virtual ~Listener() = default;
    // A message from the peer; `message` is valid during the call only.
    // Returns whether it was handled.
    virtual bool OnMessageReceived(const Message& message) = 0;
    // The peer's hello arrived (and, on a validating server, was accepted).
    virtual void OnChannelConnected(int32_t peer_pid) {}
    // The channel failed and is closed.
    virtual void OnChannelError() {}
  };

  // The largest message accepted from a peer, header included.
  static constexpr size_t kMaximumMessageSize = 128 * 1024 * 1024;
  // The pipe's input and output buffer sizes.
  static constexpr size_t kPipeBufferSize = 4096;

  // Makes the pipe (logged on failure: see HasPipe) and queues the hello.
  Channel(const std::string& channel_id, Mode mode, Listener* listener);
  // Closes the channel. On the IO thread it waits for the pipe's cancelled
  // I/O to finish; elsewhere, with I/O still in flight, it leaves the
  // buffers that the system may still write to allocated.
  ~Channel() override;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // False when the pipe could not be made, or after the channel closed.
  bool HasPipe() const;

  // IO thread: registers the pipe with the loop and starts connecting,
  // reading and writing. False (nothing started) when that fails.
  bool Connect();
  // IO thread: stops all I/O, closes the pipe, frees the queued messages.
  void Close();
  // IO thread: queues the message (taking it) and starts writing when the
  // connection is up. False, the message deleted, when the channel has no
  // pipe or starting the write failed (the channel then fails).
  bool Send(std::unique_ptr<Message> message) override;

  // The peer's process id from its hello, -1 until known.
  int32_t peer_pid() const;

 private:
  std::unique_ptr<ChannelImpl> impl_;
};

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_CHANNEL_H_
