// Winsock plumbing shared by the socket models: start-up, the extension
// functions, completion status codes and IPv4 address text.
#ifndef CONDUIT_SRC_WINSOCK_SUPPORT_H_
#define CONDUIT_SRC_WINSOCK_SUPPORT_H_

#include <winsock2.h>
#include <mswsock.h>
#include <windows.h>

#include <string>

#include "conduit/kt_inet_address.h"

namespace conduit {

// WSAStartup(2.2) for the object's life. Throws std::runtime_error "Init
// socket system failed!" when Winsock does not start.
class WinsockSession {
 public:
  WinsockSession();
  ~WinsockSession();
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
};

// The extension functions, looked up once per process (after a session has
// started). A null pointer means the function is not available; AcceptEx
// then falls back to the imported one.
struct SocketExtensions {
  LPFN_ACCEPTEX accept_ex;
  LPFN_CONNECTEX connect_ex;
  LPFN_DISCONNECTEX disconnect_ex;
};
const SocketExtensions& Extensions();

// A completion routine's status as a Windows error number: NT status values
// go through RtlNtStatusToDosError (looked up in ntdll; the raw value is
// kept when it is missing), Windows error numbers pass unchanged.
DWORD CompletionError(DWORD status);

// An overlapped TCP socket, or INVALID_SOCKET (error from WSAGetLastError).
SOCKET CreateStreamSocket();

// Dotted IPv4 text to an address in network order; null or "" is
// INADDR_ANY. False for text that is not an address.
bool ParseIPv4(const char* text, unsigned long* address);

// A socket address as dotted text and host-order port.
std::string FormatIPv4(const sockaddr_in& address);
void FillAddress(const sockaddr_in& address, KtOnlyReadINetAddress* out);

sockaddr_in MakeSockaddr(unsigned long address, unsigned short port);

// True when a socket that DisconnectEx(TF_REUSE_SOCKET) has released still
// carries its old shutdown state. A reusable socket is simply unconnected
// and refuses a send with WSAENOTCONN; some Winsock implementations (Wine)
// keep the shutdown, so that a connection accepted on it later could never
// send (WSAESHUTDOWN). Nothing is sent either way.
bool SocketKeepsShutdown(SOCKET s);

// SO_CONNECT_TIME: seconds since the socket connected, or -1 while it has no
// peer (also when the option cannot be read).
int ConnectTime(SOCKET s);

}  // namespace conduit

#endif  // CONDUIT_SRC_WINSOCK_SUPPORT_H_
