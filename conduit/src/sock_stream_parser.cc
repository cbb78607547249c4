/*
 * Parses and builds frames laid out as a little-endian 32-bit length, 32-bit flags, the payload
 * and a 32-bit check; the length counts everything after itself, so it is the payload plus 8. Pack
 * builds one frame on the heap. Input compacts the buffer, appends the slice and runs Scan, which
 * records each complete frame as a pointer into the buffer; Output then hands these out one by
 * one. A framing error stays in error_ and makes Input drop data until Clear resets it.
 */
#include "sock_stream_parser.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "crc16.h"

namespace conduit {
namespace {

// Reserved at construction, so small messages never reallocate.
const size_t kInitialCapacity = 4096;
// A buffer grown beyond this by one large frame is given back once the
// stream has moved on to small frames.
const size_t kShrinkAbove = 1024 * 1024;

}  // namespace

SockStreamParser::SockStreamParser() {
  // The buffer comes from malloc because Reserve grows it with realloc, and Compact and Clear free
  // it.
  buf_ = static_cast<char*>(malloc(kInitialCapacity));
  if (!buf_) throw std::bad_alloc();
  capacity_ = kInitialCapacity;
  messages_.reserve(16);
}

SockStreamParser::~SockStreamParser() { free(buf_); }

KtSockStreamParser* SockStreamParser::CreateParser() const {
  // Only the frame limit is carried over; the new parser starts with flags_ at 0.
  SockStreamParser* parser = new SockStreamParser();
  parser->max_frame_length_ = max_frame_length_;
  return parser;
}

void SockStreamParser::Pack(char* data, unsigned len, char*& frame, unsigned& frameLen,
                            unsigned& overhead) {
  // Rejects a length for which len + kOverhead would wrap around in unsigned arithmetic.
  if (len > 0xFFFFFFFFu - kOverhead) throw std::length_error("frame too long");
  // The 16-bit CRC is written into the 32-bit check field; without the CRC flag the field is 0.
  const unsigned long check = (flags_ & kFlagCrc) ? Crc16CcittFalse(data, len) : 0;
  char* out = new char[len + kOverhead];
  WriteLe32(out, len + kHeaderSize);
  WriteLe32(out + 4, flags_);
  if (len) memcpy(out + kHeaderSize, data, len);
  WriteLe32(out + kHeaderSize + len, check);
  frame = out;
  frameLen = len + kOverhead;
  overhead = kOverhead;
}

void SockStreamParser::Input(char* data, unsigned len) {
  // Messages from the previous call point into bytes that Compact may move or free, so they are
  // dropped before anything else.
  messages_.clear();
  next_message_ = 0;
  if (error_) return;
  Compact(len);
  // Guards tail_ + len against size_t overflow before it is used as the reservation.
  if (len > static_cast<size_t>(-1) - tail_) throw std::bad_alloc();
  Reserve(tail_ + len);
  if (len) memcpy(buf_ + tail_, data, len);
  tail_ += len;
  Scan();
}

void SockStreamParser::Compact(size_t incoming) {
  const size_t remaining = tail_ - head_;
  // For example, capacity 8 MB after a large frame, 100 bytes left and 200 incoming: 300 is at
  // most 2 MB, so a 4096-byte buffer replaces it. If that malloc fails, the code falls through to
  // the in-place move.
  if (capacity_ > kShrinkAbove && remaining + incoming <= capacity_ / 4) {
    const size_t smaller = std::max(kInitialCapacity, remaining + incoming);
    char* fresh = static_cast<char*>(malloc(smaller));
    if (fresh) {
      if (remaining) memcpy(fresh, buf_ + head_, remaining);
      free(buf_);
      buf_ = fresh;
      capacity_ = smaller;
      head_ = 0;
      tail_ = remaining;
      return;
    }
  }
  if (head_ == 0) return;
  if (remaining) memmove(buf_, buf_ + head_, remaining);
  head_ = 0;
  tail_ = remaining;
}

void SockStreamParser::Reserve(size_t needed) {
  if (needed <= capacity_) return;
  // Doubling is used unless it would overflow size_t, in which case exactly needed is used.
  size_t target = capacity_ * 2 > capacity_ ? capacity_ * 2 : needed;
  // When the frame at the front announces its size, grow to exactly that
  // instead of overshooting by up to half (a 100 MB frame gets 100 MB).
  if (tail_ - head_ >= kHeaderSize) {
    const unsigned long flags = ReadLe32(buf_ + head_ + 4);
    const uint64_t frame_end = head_ + static_cast<uint64_t>(ReadLe32(buf_ + head_)) + 4;
    // Control frames are left out because their length field is not used. For example, with
    // capacity 64 MB and a frame ending at 100 MB, the target drops from 128 MB to 100 MB,
    // provided that still covers needed.
    if (!(flags & kFlagControl) && needed <= frame_end && frame_end < target) {
      target = static_cast<size_t>(frame_end);
    }
  }
  target = std::max(target, needed);
  char* grown = static_cast<char*>(realloc(buf_, target));
  if (!grown) throw std::bad_alloc();
  buf_ = grown;
  capacity_ = target;
}

void SockStreamParser::Scan() {
  size_t pos = head_;
  while (tail_ - pos >= kHeaderSize) {
    const char* frame = buf_ + pos;
    const unsigned long length = ReadLe32(frame);
    const unsigned long flags = ReadLe32(frame + 4);
    if (flags & kFlagControl) {  // 8 bytes whatever the length field says
      pos += kHeaderSize;
      continue;
    }
    if (length < kHeaderSize) {
      error_ = kErrorShortFrame;
      break;
    }
    // The limit is checked before completeness, so an oversized length fails as soon as its header
    // arrives, without buffering its body.
    if (length > max_frame_length_) {
      error_ = kErrorFrameTooLong;
      break;
    }
    // Widened so that a length near 0xFFFFFFFF plus 4 cannot wrap.
    const uint64_t frame_size = static_cast<uint64_t>(length) + 4;
    if (frame_size > tail_ - pos) break;  // incomplete
    char* payload = buf_ + pos + kHeaderSize;
    const unsigned payload_len = static_cast<unsigned>(length - kHeaderSize);
    bool valid = true;
    if (flags & kFlagCrc) {
      // The check field starts at frame + length, just after the payload. A mismatch does not stop
      // the stream: the message is still delivered, with valid false.
      valid = Crc16CcittFalse(payload, payload_len) == ReadLe32(frame + length);
    }
    messages_.push_back(Message{payload, payload_len, valid});
    pos += static_cast<size_t>(frame_size);
  }
  // Bytes before head_ stay in place until the next Input's Compact reclaims them, because the
  // recorded messages point into them.
  head_ = pos;
}

bool SockStreamParser::Output(char*& data, unsigned& len, bool& valid) {
  // Returns false once every message from the last Input has been handed out.
  if (next_message_ >= messages_.size()) return false;
  const Message& m = messages_[next_message_++];
  data = m.data;
  len = m.len;
  valid = m.valid;
  return true;
}

void SockStreamParser::SetFlags(unsigned long flags) { flags_ = flags; }

unsigned long SockStreamParser::Flags() const { return flags_; }

bool SockStreamParser::IsValid() const { return true; }

// Also clears a sticky framing error, and gives back a buffer grown past kShrinkAbove; if that
// malloc fails, the old buffer is kept.
void SockStreamParser::Clear() {
  messages_.clear();
  next_message_ = 0;
  head_ = tail_ = 0;
  error_ = 0;
  if (capacity_ > kShrinkAbove) {
    char* fresh = static_cast<char*>(malloc(kInitialCapacity));
    if (fresh) {
      free(buf_);
      buf_ = fresh;
      capacity_ = kInitialCapacity;
    }
  }
}

}  // namespace conduit
