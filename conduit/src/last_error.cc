/*
 * Stores a failure code in both errno and the thread's last error; DARULastError prefers errno
 * when it is nonzero.
 */
#include "last_error.h"

#include <windows.h>

#include <errno.h>

#include "conduit/daru_last_error.h"

namespace conduit {

int Fail(int error) {
  errno = error;
  SetLastError(static_cast<DWORD>(error));
  return -1;
}

unsigned long FailId(int error) {
  Fail(error);
  return kInvalidId;
}

}  // namespace conduit

int DARULastError() {
  const int e = errno;
  return e != 0 ? e : static_cast<int>(GetLastError());
}
