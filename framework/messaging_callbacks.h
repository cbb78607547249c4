// The application callbacks of the messaging framework, as plain function
// pointers with the cdecl convention, so any module can register them.
//
// A listener receives application data sent to its service:
//   user_data   what was given with the listener
//   source      the sender's communication id
//   data, size  the bytes (data is never null and size never 0 in practice:
//               empty data is not delivered)
//   reply, reply_size  set to null and 0 before the call and not read
//               afterwards; the result is not used either.
// A status callback learns that a client service lost its server
// (status 255).
#ifndef KS_FRAMEWORK_MESSAGING_CALLBACKS_H_
#define KS_FRAMEWORK_MESSAGING_CALLBACKS_H_

#include <cstdint>

extern "C" {

typedef bool(__cdecl* ZAVAZ_Listener)(void* user_data, int32_t source, const void* data, uint32_t size,
                                      void** reply, uint32_t* reply_size);
typedef void(__cdecl* ZAVAZ_StatusCallback)(void* user_data, void* service, int32_t status);

}  // extern "C"

#endif  // KS_FRAMEWORK_MESSAGING_CALLBACKS_H_
