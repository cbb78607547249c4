// The base class frames nothing; it stands for unframed traffic.
#include "conduit/kt_sock_stream_parser.h"

#include "sock_stream_parser.h"

KtSockStreamParser::KtSockStreamParser() {}
KtSockStreamParser::KtSockStreamParser(const KtSockStreamParser&) {}
KtSockStreamParser& KtSockStreamParser::operator=(const KtSockStreamParser&) { return *this; }
KtSockStreamParser::~KtSockStreamParser() {}

// The base builds no parser copy and its framing hooks do nothing: Output never yields a message
// and IsValid is false.
KtSockStreamParser* KtSockStreamParser::CreateParser() const { return nullptr; }
void KtSockStreamParser::Pack(char*, unsigned, char*&, unsigned&, unsigned&) {}
void KtSockStreamParser::Input(char*, unsigned) {}
bool KtSockStreamParser::Output(char*&, unsigned&, bool&) { return false; }
void KtSockStreamParser::SetFlags(unsigned long) {}
unsigned long KtSockStreamParser::Flags() const { return 0; }
bool KtSockStreamParser::IsValid() const { return false; }
void KtSockStreamParser::Clear() {}

KtSockStreamParser& KtSockStreamParser::DefaultParser() {
  // Function-local statics are built on first use and shared by every caller; the default one is
  // the framing SockStreamParser.
  static conduit::SockStreamParser parser;
  return parser;
}

KtSockStreamParser& KtSockStreamParser::EmptyParser() {
  static KtSockStreamParser parser;
  return parser;
}

bool KtSockStreamParser::SetMaxFrameLength(unsigned long max_length) {
  // Only a SockStreamParser has a frame limit; any other parser, or a limit of 0, is refused with
  // false.
  conduit::SockStreamParser* framer = dynamic_cast<conduit::SockStreamParser*>(this);
  if (!framer || max_length == 0) return false;
  framer->set_max_frame_length(max_length);
  return true;
}

unsigned long KtSockStreamParser::MaxFrameLength() const {
  const conduit::SockStreamParser* framer = dynamic_cast<const conduit::SockStreamParser*>(this);
  // Any other parser reports 0 for both the limit and the stream error.
  return framer ? framer->max_frame_length() : 0;
}

int KtSockStreamParser::StreamError() const {
  const conduit::SockStreamParser* framer = dynamic_cast<const conduit::SockStreamParser*>(this);
  return framer ? framer->stream_error() : 0;
}
