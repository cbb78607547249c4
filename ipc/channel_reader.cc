#include "ipc/channel_reader.h"

#include <algorithm>
#include <cstring>

#include "ipc/hello_message.h"

namespace ks {
namespace ipc {

namespace {
// The first direct read window; later windows match what has arrived.
constexpr size_t kMinDirectRead = 64 * 1024;
// An overflow buffer this large is given back once its message is done.
constexpr size_t kOverflowKeep = 1024 * 1024;
}  // namespace

ChannelReader::ChannelReader(Delegate* delegate, int32_t secret, size_t max_message_size)
    : delegate_(delegate), secret_(secret), max_message_size_(max_message_size), validating_(secret != 0) {}

size_t ChannelReader::MissingBytesOfPendingMessage() const {
  if (overflow_size_ < sizeof(uint32_t)) return 0;
  uint32_t payload;
  std::memcpy(&payload, overflow_.data(), sizeof(payload));
  // Sizes were checked against the limit when the size field arrived.
  const size_t total = Message::kHeaderSize + payload;
  return total > overflow_size_ ? total - overflow_size_ : 0;
}

char* ChannelReader::GetReadBuffer(size_t* capacity) {
  const size_t missing = MissingBytesOfPendingMessage();
  last_read_direct_ = missing > kReadBufferSize;
  if (!last_read_direct_) {
    *capacity = kReadBufferSize;
    return read_buffer_;
  }
  const size_t window = std::min(missing, std::max(overflow_size_, kMinDirectRead));
  if (overflow_.size() < overflow_size_ + window) overflow_.resize(overflow_size_ + window);
  *capacity = window;
  return overflow_.data() + overflow_size_;
}

ChannelReader::Error ChannelReader::OnBytesRead(size_t n) {
  if (stopped_) return Error::kNone;
  if (last_read_direct_) {
    overflow_size_ += n;
  } else if (overflow_size_ == 0) {
    // The common case: whole messages straight from the read buffer.
    const char* begin = read_buffer_;
    const char* end = read_buffer_ + n;
    const Error error = DispatchMessages(&begin, end);
    if (error != Error::kNone) {
      Discard();
      return error;
    }
    if (!stopped_) KeepPartial(begin, end);
    return Error::kNone;
  } else {
    if (overflow_.size() < overflow_size_ + n) overflow_.resize(overflow_size_ + n);
    std::memcpy(overflow_.data() + overflow_size_, read_buffer_, n);
    overflow_size_ += n;
  }

  const char* begin = overflow_.data();
  const char* end = begin + overflow_size_;
  const Error error = DispatchMessages(&begin, end);
  if (error != Error::kNone || stopped_) {
    Discard();
    return error;
  }
  const size_t left = static_cast<size_t>(end - begin);
  std::memmove(overflow_.data(), begin, left);
  overflow_size_ = left;
  if (overflow_.size() > kOverflowKeep && MissingBytesOfPendingMessage() < kReadBufferSize) {
    std::vector<char>(overflow_.begin(), overflow_.begin() + left).swap(overflow_);
  }
  return Error::kNone;
}

ChannelReader::Error ChannelReader::DispatchMessages(const char** begin, const char* end) {
  const char* p = *begin;
  while (!stopped_ && static_cast<size_t>(end - p) >= sizeof(uint32_t)) {
    uint32_t payload;
    std::memcpy(&payload, p, sizeof(payload));
    // Announced larger than the limit: it could never be received whole,
    // so fail now rather than after buffering the limit's worth.
    if (payload > max_message_size_ - Message::kHeaderSize) return Error::kMessageTooBig;
    const char* next = Message::FindNext(p, end);
    if (!next) break;
    const Error error = DispatchMessage(Message(p, static_cast<size_t>(next - p)));
    if (error != Error::kNone) return error;
    p = next;
  }
  *begin = p;
  return Error::kNone;
}

ChannelReader::Error ChannelReader::DispatchMessage(const Message& message) {
  if (IsHelloMessage(message)) {
    PickleIterator iter(message);
    int32_t pid;
    if (!iter.ReadInt(&pid)) return Error::kBadHello;
    if (validating_) {
      int32_t claimed;
      if (!iter.ReadInt(&claimed) || claimed != secret_) return Error::kWrongSecret;
      validating_ = false;
    }
    peer_pid_ = pid;
    if (!delegate_->OnHelloReceived(pid)) stopped_ = true;
    return Error::kNone;
  }
  if (validating_) return Error::kMessageBeforeHello;
  if (!delegate_->OnMessageReceived(message)) stopped_ = true;
  return Error::kNone;
}

void ChannelReader::KeepPartial(const char* begin, const char* end) {
  const size_t left = static_cast<size_t>(end - begin);
  if (overflow_.size() < left) overflow_.resize(left);
  std::memcpy(overflow_.data(), begin, left);
  overflow_size_ = left;
}

void ChannelReader::Discard() {
  std::vector<char>().swap(overflow_);
  overflow_size_ = 0;
}

}  // namespace ipc
}  // namespace ks
