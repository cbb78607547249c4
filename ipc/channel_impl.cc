#include "ipc/channel_impl.h"

#include <algorithm>

#include "base/ks_coder.h"
#include "base/logging.h"
#include "ipc/channel_id.h"
#include "ipc/hello_message.h"

namespace ks {
namespace ipc {

namespace {

constexpr DWORD kPipeBufferSize = static_cast<DWORD>(Channel::kPipeBufferSize);
constexpr DWORD kPipeDefaultTimeoutMs = 5000;
// Queued messages smaller than kCoalesceMessage are joined into one write
// of up to kCoalesceLimit bytes; larger ones are worth their own write more
// than the copy that joining them would take.
constexpr size_t kCoalesceMessage = 16 * 1024;
constexpr size_t kCoalesceLimit = 64 * 1024;

}  // namespace

ChannelImpl::ChannelImpl(const std::string& channel_id, Channel::Mode mode, Channel::Listener* listener)
    : ChannelImpl(PipeNameForChannelId(channel_id), mode, listener) {}

ChannelImpl::ChannelImpl(const PipeName& pipe, Channel::Mode mode, Channel::Listener* listener)
    : listener_(listener),
      waiting_connect_(mode == Channel::MODE_SERVER),
      // Only a server validates: it expects its own secret in the client's
      // hello.
      reader_(this, mode == Channel::MODE_SERVER ? pipe.secret : 0, Channel::kMaximumMessageSize) {
  CreatePipe(pipe, mode);
}

ChannelImpl::~ChannelImpl() { Close(); }

void ChannelImpl::CreatePipe(const PipeName& pipe, Channel::Mode mode) {
  if (mode == Channel::MODE_SERVER) {
    pipe_ = CreateNamedPipeW(pipe.name.c_str(),
                             PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, kPipeBufferSize, kPipeBufferSize,
                             kPipeDefaultTimeoutMs, nullptr);
  } else {
    pipe_ = CreateFileW(pipe.name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  }
  if (pipe_ == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    KS_LOG(ERROR) << "Unable to create pipe \"" << base::KSCoder::WStringToUtf8(pipe.name) << "\" in "
                  << (mode == Channel::MODE_SERVER ? "server" : "client") << " mode. Error :" << error;
    return;
  }
  // The hello goes first; a client with a secret proves it with it.
  output_queue_.push_back(
      NewHelloMessage(static_cast<int32_t>(GetCurrentProcessId()), mode == Channel::MODE_CLIENT ? pipe.secret : 0));
}

bool ChannelImpl::Connect() {
  if (!HasPipe()) return false;
  base::MessageLoopForIO* loop = base::MessageLoopForIO::current();
  if (!loop || !loop->RegisterIOHandler(pipe_, this)) return false;
  io_loop_ = loop;

  if (waiting_connect_ && !ProcessConnection()) return false;
  if (!waiting_connect_) {
    // Connected already: start the read loop from the loop, as if a read
    // of 0 bytes had completed.
    loop->PostTask(KS_FROM_HERE, base::BindWeak(weak_factory_.GetWeakPtr(), &ChannelImpl::OnReadCompleted,
                                                DWORD{0}, DWORD{0}, false));
    if (!ProcessOutgoingMessages()) return false;
  }
  return true;
}

bool ChannelImpl::ProcessConnection() {
  const BOOL ok = ConnectNamedPipe(pipe_, &input_state_.context.overlapped);
  const DWORD error = ok ? ERROR_IO_PENDING : GetLastError();
  switch (error) {
    case ERROR_IO_PENDING:
      // A success on an overlapped handle also queues its completion.
      input_state_.is_pending = true;
      return true;
    case ERROR_PIPE_CONNECTED:
      // The client came first; no completion follows.
      waiting_connect_ = false;
      return true;
    default:
      return false;
  }
}

bool ChannelImpl::StartRead() {
  size_t capacity = 0;
  char* buffer = reader_.GetReadBuffer(&capacity);
  const BOOL ok = ReadFile(pipe_, buffer, static_cast<DWORD>(capacity), nullptr, &input_state_.context.overlapped);
  if (!ok) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      KS_LOG(ERROR) << "pipe error: " << error;
      return false;
    }
  }
  // Success or pending: either way the completion comes through the port.
  input_state_.is_pending = true;
  return true;
}

bool ChannelImpl::ProcessOutgoingMessages() {
  while (HasPipe() && in_flight_.size() < kMaxWritesInFlight && queued_in_flight_ < output_queue_.size()) {
    WriteOp* op = nullptr;
    for (WriteOp& slot : writes_) {
      if (slot.messages == 0) {
        op = &slot;
        break;
      }
    }
    // Small messages queued behind each other go out in one write (their
    // bytes back to back, as separate writes would put them on the pipe):
    // a burst of small messages would otherwise pay a write and a
    // completion each. A larger message is written from its own buffer.
    const Message& first = *output_queue_[queued_in_flight_];
    const char* data = first.data();
    size_t size = first.size();
    op->messages = 1;
    if (size < kCoalesceMessage && queued_in_flight_ + 1 < output_queue_.size()) {
      op->joined.assign(data, data + size);
      for (size_t i = queued_in_flight_ + 1; i < output_queue_.size(); ++i) {
        const Message& next = *output_queue_[i];
        if (next.size() >= kCoalesceMessage || op->joined.size() + next.size() > kCoalesceLimit) break;
        op->joined.insert(op->joined.end(), next.data(), next.data() + next.size());
        ++op->messages;
      }
      data = op->joined.data();
      size = op->joined.size();
    }
    op->bytes = size;
    op->done = false;
    const BOOL ok = WriteFile(pipe_, data, static_cast<DWORD>(size), nullptr, &op->context.overlapped);
    if (!ok) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) {
        op->messages = 0;
        KS_LOG(ERROR) << "pipe error: " << error;
        return false;
      }
    }
    // Success or pending: either way the completion comes through the port.
    in_flight_.push_back(op);
    queued_in_flight_ += op->messages;
  }
  return true;
}

ChannelImpl::WriteOp* ChannelImpl::WriteOpFor(base::IOContext* context) {
  for (WriteOp& op : writes_) {
    if (&op.context == context) return &op;
  }
  return nullptr;
}

void ChannelImpl::OnWriteCompleted(WriteOp* op, DWORD bytes_written, DWORD error) {
  if (!HasPipe() || error != 0 || bytes_written != op->bytes) {
    // This write is over either way; Close() waits only for the others.
    in_flight_.erase(std::remove(in_flight_.begin(), in_flight_.end(), op), in_flight_.end());
    op->messages = 0;
    if (!HasPipe()) return;  // closing: Close() is collecting the cancelled writes
    KS_LOG(ERROR) << "pipe error: " << (error != 0 ? error : static_cast<DWORD>(ERROR_WRITE_FAULT));
    FailChannel();
    return;
  }
  op->done = true;
  // Writes finish in the order they were issued; release their messages
  // in that order all the same.
  while (!in_flight_.empty() && in_flight_.front()->done) {
    WriteOp* finished = in_flight_.front();
    in_flight_.pop_front();
    for (size_t i = 0; i < finished->messages; ++i) output_queue_.pop_front();
    queued_in_flight_ -= finished->messages;
    finished->messages = 0;
    if (finished->joined.capacity() > kCoalesceLimit) std::vector<char>().swap(finished->joined);
  }
  if (!ProcessOutgoingMessages()) FailChannel();
}

bool ChannelImpl::Send(std::unique_ptr<Message> message) {
  if (!HasPipe()) return false;
  output_queue_.push_back(std::move(message));
  if (!waiting_connect_ && !ProcessOutgoingMessages()) {
    FailChannel();
    return false;
  }
  return true;
}

void ChannelImpl::OnIOCompleted(base::IOContext* context, DWORD bytes_transferred, DWORD error) {
  if (context != &input_state_.context) {
    if (WriteOp* op = WriteOpFor(context)) OnWriteCompleted(op, bytes_transferred, error);
    return;
  }
  if (!HasPipe()) {
    // Closing: Close() is collecting the cancelled operations.
    input_state_.is_pending = false;
    return;
  }
  if (waiting_connect_) {
    input_state_.is_pending = false;
    if (error != 0) {
      FailChannel();
      return;
    }
    waiting_connect_ = false;
    if (!ProcessOutgoingMessages() || !StartRead()) FailChannel();
    return;
  }
  OnReadCompleted(bytes_transferred, error, true);
}

void ChannelImpl::OnReadCompleted(DWORD bytes_read, DWORD error, bool was_pending) {
  if (!HasPipe()) return;
  if (was_pending) {
    input_state_.is_pending = false;
    // An error or an empty read of a pending operation: the pipe closed.
    if (error != 0 || bytes_read == 0) {
      FailChannel();
      return;
    }
    const ChannelReader::Error read_error = reader_.OnBytesRead(bytes_read);
    if (read_error != ChannelReader::Error::kNone) {
      if (read_error == ChannelReader::Error::kMessageTooBig) KS_LOG(ERROR) << "IPC message is too big";
      FailChannel();
      return;
    }
    if (!HasPipe()) return;  // the listener closed the channel
  } else if (input_state_.is_pending) {
    return;  // the read loop already runs
  }
  if (!StartRead()) FailChannel();
}

bool ChannelImpl::OnHelloReceived(int32_t peer_pid) {
  listener_->OnChannelConnected(peer_pid);
  return HasPipe();
}

bool ChannelImpl::OnMessageReceived(const Message& message) {
  listener_->OnMessageReceived(message);
  return HasPipe();
}

void ChannelImpl::FailChannel() {
  Close();
  listener_->OnChannelError();
}

bool ChannelImpl::Close() {
  if (HasPipe()) {
    // Cancel before closing: closing a pipe with I/O in flight does not
    // reliably complete that I/O as cancelled.
    if (input_state_.is_pending || !in_flight_.empty()) CancelIoEx(pipe_, nullptr);
    CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }
  // Only the loop the pipe is bound to sees its completions.
  if (io_loop_ && io_loop_ == base::MessageLoopForIO::current()) {
    while (input_state_.is_pending || !in_flight_.empty()) io_loop_->WaitForIOCompletion(INFINITE, this);
  }
  if (!in_flight_.empty()) return false;  // the queued messages are still being written from
  output_queue_.clear();
  queued_in_flight_ = 0;
  return !input_state_.is_pending;
}

}  // namespace ipc
}  // namespace ks
