// KtSockStreamParser: the interface of a stream framer, and the framing
// that conduit puts on TCP connections and byte-mode pipes.
//
// Frame format (little-endian 32-bit integers, no padding):
//
//   offset 0      length   bytes after this field: payload length + 8
//   offset 4      flags    the sender's parser flags
//   offset 8      payload  length - 8 bytes
//   offset 8 + n  check    CRC-16/CCITT-FALSE of the payload (zero-extended)
//                          when flags bit 0 is set, else 0
//
// A frame whose flags have bit 1 set is an 8-byte control frame (length and
// flags only): it carries nothing and produces no message.
//
// The base class frames nothing: passing EmptyParser() to a model selects
// raw, unframed traffic. DefaultParser() is the framing parser. A model only
// uses the object passed to it as a prototype: each connection gets its own
// parser from CreateParser() with SetFlags(prototype.Flags()).
#ifndef CONDUIT_KT_SOCK_STREAM_PARSER_H_
#define CONDUIT_KT_SOCK_STREAM_PARSER_H_

#include "conduit/conduit_export.h"

class CONDUIT_API KtSockStreamParser {
 public:
  // Largest length field a framing parser accepts by default (128 MiB).
  enum : unsigned long { kDefaultMaxFrameLength = 128ul * 1024 * 1024 };

  // Stream errors of a framing parser (see StreamError()); a model that
  // meets one raises event 4 with the code and disconnects.
  //   kErrorShortFrame: a data frame whose length field is below 8
  //                     (ERROR_INVALID_DATA)
  //   kErrorFrameTooLong: a data frame whose length field exceeds
  //                     MaxFrameLength() (WSAEMSGSIZE)
  enum : int { kErrorShortFrame = 13, kErrorFrameTooLong = 10040 };

  KtSockStreamParser();
  KtSockStreamParser(const KtSockStreamParser& other);
  KtSockStreamParser& operator=(const KtSockStreamParser& other);

  // Virtual operations, in this order.
  virtual ~KtSockStreamParser();
  // A new parser of the same kind with flags 0 and nothing buffered, or
  // null for the base class. The caller deletes it.
  virtual KtSockStreamParser* CreateParser() const;
  // Packs `len` bytes into one new frame (delete[] by the caller):
  // frameLen = len + 12, overhead = 12. The base class leaves the
  // out-parameters untouched.
  virtual void Pack(char* data, unsigned len, char*& frame, unsigned& frameLen, unsigned& overhead);
  // Feeds one slice of the incoming stream. Afterwards Output() hands out
  // every message this slice completed; their pointers stay valid until the
  // next Input() or Clear(), which also drops messages not taken.
  virtual void Input(char* data, unsigned len);
  // Takes the oldest found message; false when there is none.
  virtual bool Output(char*& data, unsigned& len, bool& valid);
  virtual void SetFlags(unsigned long flags);
  virtual unsigned long Flags() const;
  // True for a framing parser, false for the base class.
  virtual bool IsValid() const;
  // Forgets buffered bytes and found messages; keeps the flags.
  virtual void Clear();

  // The process-wide framing parser (flags 0).
  static KtSockStreamParser& DefaultParser();
  // The process-wide base-class parser: selects unframed traffic.
  static KtSockStreamParser& EmptyParser();

  // Frame length limit of a framing parser (copied by CreateParser). Returns
  // false, changing nothing, on a parser that does not frame or for 0.
  bool SetMaxFrameLength(unsigned long max_length);
  // The limit, or 0 for a parser that does not frame.
  unsigned long MaxFrameLength() const;
  // 0 while the stream read so far is well formed; after a frame that can
  // never be valid, its error code (kErrorShortFrame, kErrorFrameTooLong).
  // Such a parser finds nothing more until Clear().
  int StreamError() const;
};

#endif  // CONDUIT_KT_SOCK_STREAM_PARSER_H_
