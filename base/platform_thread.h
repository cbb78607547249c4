// PlatformThread: creating, naming and joining operating-system threads.
#ifndef KS_BASE_PLATFORM_THREAD_H_
#define KS_BASE_PLATFORM_THREAD_H_

#include <windows.h>

#include <cstddef>
#include <string>

#include "base/ks_export.h"

namespace ks {
namespace base {

class KS_BASE_API PlatformThread {
 public:
  class Delegate {
   protected:
    virtual ~Delegate() = default;

   public:
    virtual void ThreadMain() = 0;
  };

  // Starts a thread running delegate->ThreadMain() with the given stack size
  // (0: the platform default). The caller owns *handle and must Join it (or
  // close it). False when the thread could not be created.
  static bool Create(size_t stack_size, Delegate* delegate, HANDLE* handle, DWORD* thread_id);

  // Waits for the thread to end and closes its handle.
  static void Join(HANDLE handle);

  // Names the calling thread: kept for GetName() and handed to the
  // platform's thread description where it has one (debuggers show it).
  static void SetName(const std::string& name);
  // The calling thread's name, empty when it was never named.
  static const std::string& GetName();

  static DWORD CurrentId() { return GetCurrentThreadId(); }
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_PLATFORM_THREAD_H_
