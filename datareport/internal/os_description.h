// The short Windows release name sent as "os=" ("Windows7", "Windows10"),
// without build number or bitness.
#ifndef DATAREPORT_INTERNAL_OS_DESCRIPTION_H_
#define DATAREPORT_INTERNAL_OS_DESCRIPTION_H_

#include <string>

namespace kpg {

// What the name depends on.
struct OsFacts {
  unsigned major = 0;
  unsigned minor = 0;
  bool nt_platform = false;    // VER_PLATFORM_WIN32_NT
  bool workstation = false;    // VER_NT_WORKSTATION
  bool x64_processor = false;  // native architecture AMD64
  bool server_r2 = false;      // GetSystemMetrics(SM_SERVERR2) != 0
};

// The release name for the facts; empty for an unknown combination.
std::wstring OsNameFor(const OsFacts& facts);

// The running system's name. The version numbers come from ntdll's
// RtlGetNtVersionNumbers, which does not follow the compatibility shims
// GetVersionExW applies to a program without a manifest; empty when that
// function is missing.
std::wstring OsDescription();

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_OS_DESCRIPTION_H_
