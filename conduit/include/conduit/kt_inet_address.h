// KtOnlyReadINetAddress: an IPv4 endpoint as a model reports it (see
// GetPeerAddress / GetLocalAddress).
#ifndef CONDUIT_KT_INET_ADDRESS_H_
#define CONDUIT_KT_INET_ADDRESS_H_

#include "conduit/conduit_export.h"

class CONDUIT_API KtOnlyReadINetAddress {
 public:
  enum { kAddressSize = 50 };

  KtOnlyReadINetAddress();  // port 0, empty address

  // Port in host order.
  int Port() const { return port_; }
  // Dotted text, NUL-terminated; empty when unset.
  const char* Address() const { return address_; }

  // Used by the models. The text is taken only when it is shorter than
  // kAddressSize characters; otherwise the address stays empty.
  void Assign(const char* address, int port);

 private:
  int port_;
  char address_[kAddressSize];
};

#endif  // CONDUIT_KT_INET_ADDRESS_H_
