// The two machine identifiers sent with every statistics request, "mid"
// and "tallo_mid": lower-case hex MD5 digests of hardware data, cached in
// the current user's registry so they stay the same across runs even when
// some hardware can no longer be read. Called on the machine-information
// thread only; each call opens and closes its own WMI connection.
#ifndef DATAREPORT_INTERNAL_MACHINE_IDENTITY_H_
#define DATAREPORT_INTERNAL_MACHINE_IDENTITY_H_

#include <string>

#include "datareport/internal/hardware_sources.h"

namespace kpg {

// Registry caches under HKEY_CURRENT_USER.
extern const wchar_t kMidKey[];        // "mid", wide string
extern const wchar_t kMidCopyKey[];    // "mid", the same value again
extern const wchar_t kTalloMidKey[];   // "mid_2", narrow string

// The cached mid (first key, then the second) when there is one; otherwise
// the digest of the processor piece, the adapter addresses, five WMI lists
// (when WMI opens), the disk identification and the firmware text, written
// under both keys.
std::wstring GetMidFrom(HardwareSources& hardware);

// With WMI: the digest of "processor|NDIS|disk drives|BIOS|base board",
// recomputed at every call. Without WMI: a valid cached value, or else the
// digest of processor, adapters, disk and firmware followed by "-". Written
// to the cache whenever it differs from what is there.
std::wstring GetTalloMidFrom(HardwareSources& hardware);

// 32 or 33 characters whose first 32 are "0"-"9" or "a"-"f".
bool IsValidTalloMid(const std::string& value);

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_MACHINE_IDENTITY_H_
