/*
 * Names the running Windows release. OsDescription fills OsFacts from the native processor
 * architecture, the product type and platform id, the version numbers from ntdll and the R2
 * metric. OsNameFor then picks the name by major version, then minor version, using the flags only
 * where two releases share the numbers.
 */
#include "datareport/internal/os_description.h"

#include <windows.h>

namespace kpg {

std::wstring OsNameFor(const OsFacts& f) {
  switch (f.major) {
    case 4:
      // Major 4, minor 0 is shared by Windows 95 and NT 4, which only the platform id tells apart.
      if (f.minor == 0) return f.nt_platform ? L"WindowsNT4" : L"Windows95";
      if (f.minor == 10) return L"Windows98";
      if (f.minor == 90) return L"WindowsMe";
      break;
    case 5:
      if (f.minor == 0) return L"Windows2000";
      if (f.minor == 1) return L"WindowsXP";
      if (f.minor == 2) {
        // At 5.2, a workstation on an AMD64 processor is the x64 edition of XP; every other 5.2
        // system is named by server_r2.
        if (f.workstation && f.x64_processor) return L"WindowsXPx64";
        return f.server_r2 ? L"Windows2003R2" : L"Windows2003";
      }
      break;
    case 6:
      if (f.minor == 0) return f.workstation ? L"WindowsVista" : L"Windows2008";
      if (f.minor == 1) return f.workstation ? L"Windows7" : L"Windows2008R2";
      if (f.minor == 2) return L"Windows8";
      if (f.minor == 3) return L"Windows8.1";
      break;
    case 10:
      // Every minor version under major 10 maps to Windows10; the build number is not consulted.
      return L"Windows10";
  }
  return std::wstring();
}

std::wstring OsDescription() {
  OsFacts facts;

  SYSTEM_INFO system = {};
  using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
  // GetNativeSystemInfo is looked up at run time so the code still runs where kernel32 lacks it;
  // under WOW64 it reports AMD64 where GetSystemInfo reports x86.
  const auto get_native = reinterpret_cast<GetNativeSystemInfoFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "GetNativeSystemInfo")));
  if (get_native) {
    get_native(&system);
  } else {
    GetSystemInfo(&system);
  }
  facts.x64_processor = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;

  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  // If GetVersionExW fails, workstation and nt_platform stay false, which names 4.0 as Windows95
  // and 6.0 or 6.1 as the server releases.
  if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
    facts.workstation = version.wProductType == VER_NT_WORKSTATION;
    facts.nt_platform = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  }

  using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  HMODULE ntdll = LoadLibraryW(L"ntdll.dll");
  if (!ntdll) return std::wstring();
  const auto get_numbers = reinterpret_cast<RtlGetNtVersionNumbersFn>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers")));
  DWORD major = 0, minor = 0, build = 0;
  if (get_numbers) get_numbers(&major, &minor, &build);
  // ntdll is freed right after the only call through get_numbers; afterwards the pointer is only
  // tested against null.
  FreeLibrary(ntdll);
  if (!get_numbers) return std::wstring();
  facts.major = major;
  facts.minor = minor;
  facts.server_r2 = GetSystemMetrics(SM_SERVERR2) != 0;
  return OsNameFor(facts);
}

}  // namespace kpg
