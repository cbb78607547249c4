// Local port ranges for outgoing connects (SpecConnectOutPortRange): for a
// local address text, the ports a connect without an explicit local port
// binds to. Ports are tried round-robin from where the previous connect
// left off, so consecutive connects do not all fight over the lowest port.
#ifndef CONDUIT_SRC_PORT_RANGES_H_
#define CONDUIT_SRC_PORT_RANGES_H_

#include <winsock2.h>

#include <map>
#include <string>

#include "sync_objects.h"

namespace conduit {

class PortRanges {
 public:
  // False for an empty range (low 0 or low > high).
  bool Set(unsigned short low, unsigned short high, const char* local_address);

  enum BindResult { kNoRange, kBound, kFailed };
  // Binds `s` to `local_address` (network order) at a port of the range
  // registered for `local_text` (null = "0.0.0.0"). kFailed leaves the error
  // of the last attempt in WSAGetLastError().
  BindResult Bind(SOCKET s, const char* local_text, unsigned long local_address);

 private:
  struct Range {
    unsigned short low;
    unsigned short high;
    unsigned short next;
  };

  CCriticalSectionObj lock_;
  std::map<std::string, Range> ranges_;
};

}  // namespace conduit

#endif  // CONDUIT_SRC_PORT_RANGES_H_
