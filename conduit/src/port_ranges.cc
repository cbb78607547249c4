/*
 * Keeps one outgoing port range per local address text and binds a socket to the first free port
 * in it. Each bind starts one port past where the previous bind for that address started, wrapping
 * at the top.
 */
#include "port_ranges.h"

#include "winsock_support.h"

namespace conduit {
namespace {

std::string Key(const char* local_address) {
  return local_address && *local_address ? local_address : "0.0.0.0";
}

}  // namespace

bool PortRanges::Set(unsigned short low, unsigned short high, const char* local_address) {
  if (low == 0 || low > high) return false;
  KPGLockIt lock(lock_);
  // Setting a range again for the same address restarts it at low.
  ranges_[Key(local_address)] = Range{low, high, low};
  return true;
}

PortRanges::BindResult PortRanges::Bind(SOCKET s, const char* local_text, unsigned long local_address) {
  Range range;
  {
    KPGLockIt lock(lock_);
    std::map<std::string, Range>::iterator it = ranges_.find(Key(local_text));
    // kNoRange tells the caller that no range is configured for this address.
    if (it == ranges_.end()) return kNoRange;
    range = it->second;
    // Claim the starting point so a concurrent connect starts further on.
    it->second.next = range.next >= range.high ? range.low : static_cast<unsigned short>(range.next + 1);
  }
  // With low 5000, high 5002 and next 5002, the tries are 5002, 5000 and 5001, and the stored next
  // becomes 5000.
  const unsigned count = static_cast<unsigned>(range.high - range.low) + 1;
  unsigned short port = range.next;
  for (unsigned i = 0; i < count; ++i) {
    sockaddr_in sa = MakeSockaddr(local_address, port);
    if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0) return kBound;
    port = port >= range.high ? range.low : static_cast<unsigned short>(port + 1);
  }
  return kFailed;
}

}  // namespace conduit
