// Failures of conduit's operations are reported by their return value; the
// error number goes to the calling thread's errno (and SetLastError).
#ifndef CONDUIT_DARU_LAST_ERROR_H_
#define CONDUIT_DARU_LAST_ERROR_H_

#include "conduit/conduit_export.h"

// The error of the calling thread's last failed conduit operation: errno
// when it is not 0, otherwise GetLastError(). Operations on an identifier
// that is not (or no longer) known fail with 10038 (WSAENOTSOCK).
CONDUIT_API int DARULastError();

#endif  // CONDUIT_DARU_LAST_ERROR_H_
