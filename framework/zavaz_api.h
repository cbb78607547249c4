// The exported messaging functions: a flat interface to the messaging
// framework, so any module can open a named service, send data and receive
// data and status through plain function pointers.
//
// KSLauncher.exe exports the nine functions under their stdcall-decorated
// names (_ZAVAZ_Initialize@0 ... _ZAVAZ_Send@12, see zavaz_exports.def).
//
// Typical use by a client:
//   handle = ZAVAZ_Connect(2, "name")    starts the runtime, connects
//   ZAVAZ_AddListener(handle, fn, data)  data arrives on the EVENT thread
//   ZAVAZ_Send(10000, bytes, size)       to the server (copied at once)
//   ZAVAZ_ShutDown(handle)               the last one stops the runtime
//
// Threads: any thread that is not one of the framework's named threads;
// in particular ZAVAZ_Connect and ZAVAZ_ShutDown must never be called from
// a listener or status callback (they wait for those threads, and the last
// shut-down stops them).
#ifndef KS_FRAMEWORK_ZAVAZ_API_H_
#define KS_FRAMEWORK_ZAVAZ_API_H_

#include <cstdint>

#include "framework/messaging_callbacks.h"

extern "C" {

// Starts the runtime's MAIN, EVENT and IO threads if needed. Returns 0.
int __stdcall ZAVAZ_Initialize();
// Stops them if started. Returns 0.
int __stdcall ZAVAZ_UnInitialize();
// Opens the service `name` (UTF-8) as a server (mode 1 or 3) or a client
// (mode 2), or returns the open one of that name when its mode shares a
// bit with `mode` (each such handle is shut down separately). Null for a
// mode with neither bit, a null name, a mode that does not match the open
// service, or a service that cannot be opened (a client waits at most
// 10 s).
void* __stdcall ZAVAZ_Connect(int mode, const char* name);
// Gives back a handle; the last one closes the service (waiting at most
// 2 s) and, when no service is left, stops the runtime. 0, or -1 for a
// handle that is not open.
int __stdcall ZAVAZ_ShutDown(void* handle);
// The service's communication id, or -1 for a handle that is not open.
int __stdcall ZAVAZ_GetCommunicationID(void* handle);
// Adds the status callback to every open service (not to later ones).
// Returns 0.
int __stdcall ZAVAZ_RegisterStatusCallback(ZAVAZ_StatusCallback callback, void* user_data);
// Adds the listener to that service. 0, or -1 for a handle that is not
// open.
int __stdcall ZAVAZ_AddListener(void* handle, ZAVAZ_Listener listener, void* user_data);
// Removes the listener from every open service. Returns 0.
int __stdcall ZAVAZ_RemoveListener(ZAVAZ_Listener listener, void* unused);
// Queues a copy of the data for `target` (10000: the server; -1: every
// other client; else that client's id) on every open service. 0 when
// queued; -1 for null data or a size that is not positive; 1 when no
// service is open. Delivery is not reported.
int __stdcall ZAVAZ_Send(int target, const void* data, int size);

}  // extern "C"

#endif  // KS_FRAMEWORK_ZAVAZ_API_H_
