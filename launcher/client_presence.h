// Names of the kernel objects through which launchers and clients see each
// other, and the probes that look for them.
//
//   "Global\kslaunchermutex-" + oemid   held by a launcher during its pass
//   "Global\kestro-" + oemid            held by a running client of the
//                                       partner channel
//   "Global\kestro-" + oemid + "-" + uid  held by that client for its user
//                                       ("guest" for the anonymous user)
// The client's messaging endpoint has the name of its mutex without
// "Global\".
#ifndef KS_LAUNCHER_CLIENT_PRESENCE_H_
#define KS_LAUNCHER_CLIENT_PRESENCE_H_

#include <windows.h>

#include <string>

namespace ks {
namespace launcher {

std::wstring LauncherMutexName(const std::wstring& oemid);
// "kestro-" + oemid, and "-" + uid when uid is non-empty.
std::wstring ClientEndpointName(const std::wstring& oemid, const std::wstring& uid);
// "Global\" + ClientEndpointName(oemid, uid).
std::wstring ClientMutexName(const std::wstring& oemid, const std::wstring& uid);

// Whether a mutex of that name exists: opens it by creating it and closes
// it at once, so a probe never keeps a client's mutex alive. False when no
// handle comes back (for example, access denied).
bool isClientRunning(const std::wstring& mutex_name);

// Waits until the client in `process` holds `mutex_name`, the process
// ends, or limit_ms pass; true when the mutex appeared. Looks with
// OpenMutexW, never creating the name, so the client's own single-instance
// check cannot mistake the look for a running client.
bool WaitForClientPresence(HANDLE process, const std::wstring& mutex_name, DWORD limit_ms);

// The user id of a running client of `oemid`: the rest of the first name in
// "\BaseNamedObjects" that contains "kestro-" + oemid + "-", after that
// prefix; "" when there is none.
std::wstring findRunningClientUid(const std::wstring& oemid);

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_CLIENT_PRESENCE_H_
