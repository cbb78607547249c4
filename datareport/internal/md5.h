// MD5 (RFC 1321), the digest behind the session id, the request key and
// both machine identifiers. The library compiles in the platform's one MD5
// implementation (base/md5.h) as a static part, so it still links against
// no other module of the platform.
#ifndef DATAREPORT_INTERNAL_MD5_H_
#define DATAREPORT_INTERNAL_MD5_H_

#include <cstddef>
#include <string>

#include "base/md5.h"

namespace kpg {

// Incremental digest: Update any number of times, then Final once.
using Md5 = ks::base::internal::Md5;

// The digest of `size` bytes as 32 lower-case hex digits.
std::string Md5Hex(const void* data, size_t size);
inline std::string Md5Hex(const std::string& bytes) { return Md5Hex(bytes.data(), bytes.size()); }

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_MD5_H_
