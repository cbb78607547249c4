// Where statistics requests go.
//
// The host (with an optional ":port") is fixed when the library is built
// (CMake cache variable KPG_DATAREPORT_HOST). A deployment, and the tests,
// may send the requests elsewhere by setting the environment variable
// KPG_DATAREPORT_HOST of the host program to another host[:port]; a value
// that is not a plain host name or address is ignored.
#ifndef DATAREPORT_INTERNAL_ENDPOINT_HOST_H_
#define DATAREPORT_INTERNAL_ENDPOINT_HOST_H_

#include <string>

namespace kpg {

extern const wchar_t kEndpointHostVariable[];

// The host built in.
std::wstring DefaultEndpointHost();
// 1 to 255 characters, each a letter, digit, ".", "-", ":", "[" or "]": a
// name or address with an optional port, nothing that could change the
// path or query of the request.
bool IsValidEndpointHost(const std::wstring& host);
// The override when it is set and valid, otherwise the built-in host. Read
// at every call, so a change of the variable applies to the next request.
std::wstring EndpointHost();

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_ENDPOINT_HOST_H_
