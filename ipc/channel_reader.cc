#include "ipc/channel_reader.h"

#include <algorithm>
#include <cstring>

#include "ipc/hello_message.h"

namespace ks {
namespace ipc {

namespace {
// The first window for the rest of a large message; later windows match
// what has arrived.
constexpr size_t kMinDirectRead = 64 * 1024;
}  // namespace

ChannelReader::ChannelReader(Delegate* delegate, int32_t secret, size_t max_message_size)
    : delegate_(delegate), secret_(secret), max_message_size_(max_message_size), validating_(secret != 0) {}

size_t ChannelReader::MissingBytesOfPendingMessage() const {
  if (size_ < sizeof(uint32_t)) return 0;
  uint32_t payload;
  std::memcpy(&payload, buffer_.data(), sizeof(payload));
  // Sizes were checked against the limit when the size field arrived.
  const size_t total = Message::kHeaderSize + payload;
  return total > size_ ? total - size_ : 0;
}

char* ChannelReader::GetReadBuffer(size_t* capacity) {
  const size_t missing = MissingBytesOfPendingMessage();
  last_read_direct_ = missing > read_size_;
  last_capacity_ = last_read_direct_ ? std::min(missing, std::max(size_, kMinDirectRead)) : read_size_;
  if (buffer_.size() < size_ + last_capacity_) buffer_.resize(size_ + last_capacity_);
  *capacity = last_capacity_;
  return buffer_.data() + size_;
}

void ChannelReader::AdaptReadSize(size_t asked, size_t got) {
  if (got == asked) {
    read_size_ = std::min(read_size_ * 2, kMaxReadSize);
  } else if (got <= read_size_ / 4) {
    read_size_ = std::max(read_size_ / 2, kMinReadSize);
  }
}

ChannelReader::Error ChannelReader::OnBytesRead(size_t n) {
  if (stopped_) return Error::kNone;
  n = std::min(n, last_capacity_);
  if (!last_read_direct_) AdaptReadSize(last_capacity_, n);
  size_ += n;

  const char* begin = buffer_.data();
  const char* end = begin + size_;
  const Error error = DispatchMessages(&begin, end);
  if (error != Error::kNone || stopped_) {
    Discard();
    return error;
  }
  // Keep the trailing partial message at the front for the next read.
  const size_t left = static_cast<size_t>(end - begin);
  if (left && begin != buffer_.data()) std::memmove(buffer_.data(), begin, left);
  size_ = left;
  // Give back a buffer a large message (or a burst) left behind.
  const size_t needed = size_ + std::max(read_size_, MissingBytesOfPendingMessage());
  if (buffer_.size() > kMaxReadSize && buffer_.size() > 2 * needed) {
    std::vector<char>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size_)).swap(buffer_);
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

void ChannelReader::Discard() {
  std::vector<char>().swap(buffer_);
  size_ = 0;
}

}  // namespace ipc
}  // namespace ks
