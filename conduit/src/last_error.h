// Reporting a failure the conduit way: the error number goes to errno (read
// back by DARULastError) and to SetLastError.
#ifndef CONDUIT_SRC_LAST_ERROR_H_
#define CONDUIT_SRC_LAST_ERROR_H_

namespace conduit {

// Stores `error` and returns -1, so a failing operation can end with
// `return Fail(code);`.
int Fail(int error);

// The same for operations that return an identifier: 0xFFFFFFFF.
unsigned long FailId(int error);

const unsigned long kInvalidId = 0xFFFFFFFFul;

}  // namespace conduit

#endif  // CONDUIT_SRC_LAST_ERROR_H_
