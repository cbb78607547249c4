/*
 * Provides Winsock start-up and small helpers. The extension function pointers are fetched through
 * WSAIoctl on a throwaway socket, the first time Extensions() is called. NT status values are
 * translated through an ntdll routine that is looked up during static initialisation. The address
 * helpers convert between dotted text and network-order sockaddr_in.
 */
#include "winsock_support.h"

#include <stdio.h>
#include <string.h>

#include <stdexcept>

namespace conduit {

WinsockSession::WinsockSession() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("Init socket system failed!");
}

WinsockSession::~WinsockSession() { WSACleanup(); }

namespace {

template <class Fn>
Fn LoadExtension(SOCKET s, GUID guid) {
  Fn fn = nullptr;
  DWORD bytes = 0;
  // A failed lookup yields null rather than an exception, so each extension is optional on its
  // own.
  if (WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &guid, sizeof(guid), &fn, sizeof(fn), &bytes,
               nullptr, nullptr) != 0) {
    return nullptr;
  }
  return fn;
}

SocketExtensions LoadExtensions() {
  SocketExtensions ext = {};
  SOCKET s = CreateStreamSocket();
  if (s != INVALID_SOCKET) {
    ext.accept_ex = LoadExtension<LPFN_ACCEPTEX>(s, WSAID_ACCEPTEX);
    ext.connect_ex = LoadExtension<LPFN_CONNECTEX>(s, WSAID_CONNECTEX);
    ext.disconnect_ex = LoadExtension<LPFN_DISCONNECTEX>(s, WSAID_DISCONNECTEX);
    closesocket(s);
  }
  if (!ext.accept_ex) ext.accept_ex = &AcceptEx;
  return ext;
}

typedef ULONG(WINAPI* NtStatusToDosErrorFn)(LONG);

NtStatusToDosErrorFn LookUpStatusConversion() {
  HMODULE ntdll = GetModuleHandleW(L"Ntdll.dll");
  return ntdll ? reinterpret_cast<NtStatusToDosErrorFn>(
                     reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")))
               : nullptr;
}

// Looked up when the library loads.
const NtStatusToDosErrorFn g_status_to_error = LookUpStatusConversion();

}  // namespace

const SocketExtensions& Extensions() {
  // The static is filled once, on the first call. If Winsock has not started by then, the probe
  // socket fails and connect_ex and disconnect_ex stay null for the rest of the process.
  static const SocketExtensions ext = LoadExtensions();
  return ext;
}

DWORD CompletionError(DWORD status) {
  // Windows error numbers are below 0x10000; NT status values carry a
  // severity in their top bits.
  if (status <= 0xFFFF || !g_status_to_error) return status;
  // For example, 5 passes through unchanged, while a value such as 0xC0000120 goes through the
  // ntdll conversion.
  return g_status_to_error(static_cast<LONG>(status));
}

SOCKET CreateStreamSocket() {
  return WSASocketA(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
}

bool ParseIPv4(const char* text, unsigned long* address) {
  if (!text || !*text) {
    *address = htonl(INADDR_ANY);
    return true;
  }
  const unsigned long a = inet_addr(text);
  // inet_addr returns INADDR_NONE both for bad text and for the broadcast address, so the text
  // itself is compared to tell the two apart.
  if (a == INADDR_NONE && strcmp(text, "255.255.255.255") != 0) return false;
  *address = a;
  return true;
}

std::string FormatIPv4(const sockaddr_in& address) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&address.sin_addr.s_addr);
  char text[16];
  snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

void FillAddress(const sockaddr_in& address, KtOnlyReadINetAddress* out) {
  out->Assign(FormatIPv4(address).c_str(), ntohs(address.sin_port));
}

sockaddr_in MakeSockaddr(unsigned long address, unsigned short port) {
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  sa.sin_port = htons(port);
  return sa;
}

bool SocketKeepsShutdown(SOCKET s) {
  const char probe = 0;
  return send(s, &probe, 1, 0) == SOCKET_ERROR && WSAGetLastError() == WSAESHUTDOWN;
}

int ConnectTime(SOCKET s) {
  int seconds = -1;
  int len = sizeof(seconds);
  // A connected socket reports its age in seconds, while an unconnected one reports -1.
  if (getsockopt(s, SOL_SOCKET, SO_CONNECT_TIME, reinterpret_cast<char*>(&seconds), &len) != 0) {
    return -1;
  }
  return seconds;
}

}  // namespace conduit
