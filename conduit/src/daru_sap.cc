/*
 * Holds the stream helpers that the endpoint models share. MakeParser gives each connection its
 * own parser from a listener's prototype. Raise and RaiseConnected pass events to the
 * application's callback and catch anything it throws. MakeEntry turns one Send into a queue
 * entry, either framed by the parser or as a plain copy. SetUpStream installs the callback, user
 * pointer and parser, and TearDownStream clears them, so Raise does nothing outside that window.
 */
#include "daru_sap.h"

#include <windows.h>

#include <string.h>

#include <new>
#include <stdexcept>

namespace conduit {

// A null result from CreateParser is returned as it is, and flags are set only on a parser that
// exists, so callers can treat null as unframed.
std::unique_ptr<KtSockStreamParser> MakeParser(const KtSockStreamParser& prototype) {
  std::unique_ptr<KtSockStreamParser> parser(prototype.CreateParser());
  if (parser) parser->SetFlags(prototype.Flags());
  return parser;
}

// Before SetUpStream or after TearDownStream there is no callback, so the event is dropped.
void DARUSockStream::Raise(long event, int error, const char* data, unsigned len, bool valid) {
  if (!callback_) return;
  try {
    callback_(Id(), event, error, data, len, valid, user_);
  } catch (...) {
    OutputDebugStringA("conduit: an exception thrown by a callback was dropped\n");
  }
}

void DARUSockStream::RaiseConnected(int error) {
  // With no connector slot set, event 3 falls back to the connection's ordinary callback.
  if (!connect_callback_) {
    Raise(3, error, nullptr, 0, true);
    return;
  }
  try {
    connect_callback_(Id(), 3, error, nullptr, 0, true, user_);
  } catch (...) {
    OutputDebugStringA("conduit: an exception thrown by a callback was dropped\n");
  }
}

int DARUSockStream::MakeEntry(const char* data, unsigned len, void* user, SendEntry* entry) {
  entry->user = user;
  entry->sent = 0;
  try {
    if (parser_) {
      const unsigned long limit = parser_->MaxFrameLength();
      // A limit of 0 means no limit. The sum is taken in 64 bits so it cannot wrap for a len near
      // the top of unsigned. For example, with a limit of 1024, a len of 1017 is refused because
      // 1025 > 1024, while 1016 passes.
      if (limit && static_cast<unsigned long long>(len) + 8 > limit) return WSAEMSGSIZE;
      char* frame = nullptr;
      unsigned frame_len = 0;
      unsigned overhead = 0;
      parser_->Pack(const_cast<char*>(data), len, frame, frame_len, overhead);
      entry->buffer.reset(frame);
      // If Pack gives no frame, the entry is empty and frame_len is ignored.
      entry->total = frame ? frame_len : 0;
    } else {
      // An empty send still allocates one byte. Its total stays 0, so nothing is written for it.
      entry->buffer.reset(new char[len ? len : 1]);
      if (len) memcpy(entry->buffer.get(), data, len);
      entry->total = len;
    }
  } catch (const std::bad_alloc&) {
    // Allocation and length failures inside Pack or new become error codes here instead of
    // escaping to the caller of Send.
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::length_error&) {
    return WSAEMSGSIZE;
  }
  return 0;
}

void DARUSockStream::SetUpStream(const StreamCallback& callback, void* user,
                                 std::unique_ptr<KtSockStreamParser> parser) {
  callback_ = callback;
  user_ = user;
  // Prepare runs this for every reuse, so a slot left by an earlier connector is cleared.
  connect_callback_.clear();
  parser_ = std::move(parser);
}

void DARUSockStream::TearDownStream() {
  callback_.clear();
  connect_callback_.clear();
  user_ = nullptr;
  parser_.reset();
}

}  // namespace conduit
