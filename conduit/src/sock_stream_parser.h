// SockStreamParser: the framing parser (format in
// conduit/kt_sock_stream_parser.h).
//
// Buffering: one byte buffer holds the stream from the start of the oldest
// unfinished frame. Input() first drops the bytes consumed by the previous
// call (moving the unfinished remainder to the front, which each byte
// undergoes at most once), appends the new slice and scans. Found messages
// point into the buffer, so they are handed out without copying and stay
// valid until the next Input() or Clear(). A frame arriving in many slices
// is therefore copied once, plus amortised growth: linear in its size.
//
// Not synchronised: one connection drives one parser.
#ifndef CONDUIT_SRC_SOCK_STREAM_PARSER_H_
#define CONDUIT_SRC_SOCK_STREAM_PARSER_H_

#include <stddef.h>

#include <vector>

#include "conduit/kt_sock_stream_parser.h"

namespace conduit {

class SockStreamParser : public KtSockStreamParser {
 public:
  // Header (length + flags) and check field sizes.
  static const unsigned kHeaderSize = 8;
  static const unsigned kOverhead = 12;
  static const unsigned long kFlagCrc = 1;
  static const unsigned long kFlagControl = 2;

  SockStreamParser();
  ~SockStreamParser() override;
  SockStreamParser(const SockStreamParser&) = delete;
  SockStreamParser& operator=(const SockStreamParser&) = delete;

  KtSockStreamParser* CreateParser() const override;
  void Pack(char* data, unsigned len, char*& frame, unsigned& frameLen, unsigned& overhead) override;
  void Input(char* data, unsigned len) override;
  bool Output(char*& data, unsigned& len, bool& valid) override;
  void SetFlags(unsigned long flags) override;
  unsigned long Flags() const override;
  bool IsValid() const override;
  void Clear() override;

  void set_max_frame_length(unsigned long max_length) { max_frame_length_ = max_length; }
  unsigned long max_frame_length() const { return max_frame_length_; }
  int stream_error() const { return error_; }

 private:
  struct Message {
    char* data;
    unsigned len;
    bool valid;
  };

  // Moves the unconsumed bytes to the front and gives back memory that a
  // large frame left behind.
  void Compact(size_t incoming);
  // Makes room for `needed` bytes in total.
  void Reserve(size_t needed);
  void Scan();

  unsigned long flags_ = 0;
  unsigned long max_frame_length_ = kDefaultMaxFrameLength;
  int error_ = 0;

  char* buf_ = nullptr;
  size_t capacity_ = 0;
  size_t head_ = 0;  // first byte not yet consumed
  size_t tail_ = 0;  // end of the buffered bytes

  std::vector<Message> messages_;
  size_t next_message_ = 0;
};

// Little-endian 32-bit helpers shared by the framing code and its callers.
inline unsigned long ReadLe32(const char* p) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<unsigned long>(b[0]) | (static_cast<unsigned long>(b[1]) << 8) |
         (static_cast<unsigned long>(b[2]) << 16) | (static_cast<unsigned long>(b[3]) << 24);
}

inline void WriteLe32(char* p, unsigned long v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
  p[2] = static_cast<char>((v >> 16) & 0xFF);
  p[3] = static_cast<char>((v >> 24) & 0xFF);
}

}  // namespace conduit

#endif  // CONDUIT_SRC_SOCK_STREAM_PARSER_H_
