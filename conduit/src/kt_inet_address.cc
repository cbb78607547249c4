/*
 * Stores an address text and its port; a text that does not fit the buffer leaves the address
 * empty.
 */
#include "conduit/kt_inet_address.h"

#include <string.h>

KtOnlyReadINetAddress::KtOnlyReadINetAddress() : port_(0) { memset(address_, 0, sizeof(address_)); }

void KtOnlyReadINetAddress::Assign(const char* address, int port) {
  port_ = port;
  address_[0] = '\0';
  if (address && strlen(address) < sizeof(address_)) strcpy(address_, address);
}
