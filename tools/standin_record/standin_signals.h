// Named kernel objects through which tests and demos steer the stand-in
// programs. Their names share a prefix taken from the environment variable
// KS_STANDIN_EVENTS (default "Local\kestro-standin-"), so each test gives its
// stand-ins a set of its own; the variable reaches a stand-in client through
// the launcher, which hands its environment on.
//
//   prefix + "client-started"   semaphore, released once by every stand-in
//                               client after it took its mutexes and wrote
//                               its record
//   prefix + "updater-started"  semaphore, released once by every stand-in
//                               updater after it wrote its record
//   prefix + "holder-ready"     semaphore, released by a stand-in client in
//                               hold mode once it holds its names
//   prefix + "message-received" semaphore, released once by a stand-in
//                               client for every message its services
//                               receive, after it recorded the message
//   prefix + "stop"             manual-reset event; every stand-in client
//                               of the prefix ends when it is set
//   prefix + "client-gate"      manual-reset event; while it exists and is
//                               not set, a starting stand-in client stops
//                               before it hosts its services and takes its
//                               mutexes, as a slow real client would
//   prefix + "client-at-gate"   semaphore, released by a stand-in client
//                               when it stops at the gate
//
// The semaphores are created by whoever waits for them; a stand-in only
// opens them, so nothing is signalled when nobody listens.
#ifndef KS_STANDIN_SIGNALS_H_
#define KS_STANDIN_SIGNALS_H_

#include <windows.h>

#include <string>

namespace ks_standin {

extern const wchar_t kClientStarted[];
extern const wchar_t kUpdaterStarted[];
extern const wchar_t kHolderReady[];
extern const wchar_t kMessageReceived[];
extern const wchar_t kStop[];
extern const wchar_t kClientGate[];
extern const wchar_t kClientAtGate[];

// The prefix from KS_STANDIN_EVENTS, or the default.
std::wstring SignalPrefix();

// Releases the semaphore prefix + `signal` once, when it exists.
void ReleaseSignal(const wchar_t* signal);

// The stop event of the prefix (created when missing); the caller closes it.
HANDLE OpenStopEvent();

// When the prefix's client gate exists, tells so and waits until it is set
// (or timeout_ms pass).
void WaitAtClientGate(DWORD timeout_ms);

}  // namespace ks_standin

#endif  // KS_STANDIN_SIGNALS_H_
