// ChannelImpl: the pipe, its overlapped I/O and the output queue behind a
// Channel. Internal to the channel; see channel.h for the contract.
//
// Thread: the IO thread after Connect(); the constructor may run anywhere.
// Completions arrive through the IO loop (it is the pipe's IOHandler).
// Tasks it posts to itself hold a weak reference.
//
// I/O state: at most one read (input) is in flight, and up to
// kMaxWritesInFlight writes, each carrying the next message of the output
// queue (or the next few, when they are small); the pipe puts their bytes
// in the order the writes were issued. Keeping the pipe fed matters: with
// one write at a time every message waits for a completion on each end.
// While the server waits for its client, the input context carries the
// ConnectNamedPipe operation. Close() cancels what is in flight and waits
// for those completions before anything is freed, because the system
// writes into the contexts until then.
#ifndef KS_IPC_CHANNEL_IMPL_H_
#define KS_IPC_CHANNEL_IMPL_H_

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/io_handler.h"
#include "base/message_loop.h"
#include "base/weak_ptr.h"
#include "ipc/channel.h"
#include "ipc/channel_reader.h"

namespace ks {
namespace ipc {

struct PipeName;

class ChannelImpl : public base::IOHandler, private ChannelReader::Delegate {
 public:
  ChannelImpl(const std::string& channel_id, Channel::Mode mode, Channel::Listener* listener);
  ~ChannelImpl() override;

  bool HasPipe() const { return pipe_ != INVALID_HANDLE_VALUE; }
  bool Connect();
  // True when the pipe's I/O is over and the object may be freed; false
  // when I/O was cancelled but could not be waited for (no IO loop on this
  // thread).
  bool Close();
  bool Send(std::unique_ptr<Message> message);
  int32_t peer_pid() const { return reader_.peer_pid(); }

 private:
  struct State {
    base::IOContext context;
    bool is_pending = false;
  };

  // One write in flight: the front `messages` entries of the output queue
  // not yet covered by earlier writes, `bytes` long in all.
  struct WriteOp {
    base::IOContext context;
    size_t messages = 0;  // 0: the slot is free
    size_t bytes = 0;
    bool done = false;
    std::vector<char> joined;  // the messages back to back, when several
  };
  static constexpr size_t kMaxWritesInFlight = 4;

  ChannelImpl(const PipeName& pipe, Channel::Mode mode, Channel::Listener* listener);

  // Makes the pipe and queues the hello; a failure is logged and leaves the
  // channel without a pipe.
  void CreatePipe(const PipeName& pipe, Channel::Mode mode);
  // Server: starts ConnectNamedPipe (Connect has checked the pipe). False
  // on failure.
  bool ProcessConnection();
  // Issues the next read. False on failure (logged).
  bool StartRead();
  // Issues writes for queued messages while a write slot is free. False on
  // failure (logged).
  bool ProcessOutgoingMessages();
  // A write completed (or, closing, was cancelled).
  void OnWriteCompleted(WriteOp* op, DWORD bytes_written, DWORD error);
  WriteOp* WriteOpFor(base::IOContext* context);
  // Closes the channel and tells the listener.
  void FailChannel();

  // base::IOHandler
  void OnIOCompleted(base::IOContext* context, DWORD bytes_transferred, DWORD error) override;
  void OnReadCompleted(DWORD bytes_read, DWORD error, bool was_pending);

  // ChannelReader::Delegate
  bool OnHelloReceived(int32_t peer_pid) override;
  bool OnMessageReceived(const Message& message) override;

  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  // The loop whose completion port the pipe is bound to (set by Connect).
  base::MessageLoopForIO* io_loop_ = nullptr;
  Channel::Listener* listener_;
  bool waiting_connect_;
  State input_state_;
  WriteOp writes_[kMaxWritesInFlight];
  // Issued writes, oldest first; they cover the first
  // queued_in_flight_ entries of output_queue_.
  std::deque<WriteOp*> in_flight_;
  size_t queued_in_flight_ = 0;
  ChannelReader reader_;
  // Owned; a message leaves the queue when the write carrying it is done.
  std::deque<std::unique_ptr<Message>> output_queue_;
  base::WeakPtrFactory<ChannelImpl> weak_factory_{this};
};

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_CHANNEL_IMPL_H_
