// What an object needs to receive overlapped I/O completions on an IO
// message loop (see MessageLoopForIO).
#ifndef KS_BASE_IO_HANDLER_H_
#define KS_BASE_IO_HANDLER_H_

#include <windows.h>

namespace ks {
namespace base {

// One overlapped operation. The handler owns it (usually as a member) and
// must keep it alive until its completion has been delivered.
struct IOContext {
  IOContext() { ZeroMemory(&overlapped, sizeof(overlapped)); }
  OVERLAPPED overlapped;
};

// Receives the completions of the handles registered for it, on the IO
// loop's thread: the operation's context, the bytes transferred and the
// error code (0 on success).
class IOHandler {
 public:
  virtual void OnIOCompleted(IOContext* context, DWORD bytes_transferred, DWORD error) = 0;

 protected:
  virtual ~IOHandler() = default;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_IO_HANDLER_H_
