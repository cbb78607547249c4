/*
 * Reads machine-identifying hardware data on Windows: processor signature bits, network adapter
 * addresses through Netbios, the IP helper and NDIS, drive IDENTIFY blocks through SMART and SCSI
 * miniport requests, and a copy of the firmware area of physical memory. Optional system entry
 * points are looked up at run time through ScopedLibrary, so a missing export yields an empty or
 * false result instead of a load failure. Device handles are held in ScopedFile and closed when
 * each call returns. No state is shared between calls, so they may run in any order, and each one
 * returns empty data rather than an error when its source does not answer.
 */
#include "datareport/internal/system_hardware_sources.h"

#include <windows.h>
#include <cpuid.h>
#include <iphlpapi.h>
#include <nb30.h>
#include <ntddndis.h>
#include <ntddscsi.h>
#include <winioctl.h>
#include <winternl.h>

#include <cstring>

#include "datareport/internal/hardware_pieces.h"
#include "datareport/internal/wmi_connection.h"

namespace kpg {

namespace {

// Size of one ATA IDENTIFY block; both IDENTIFY paths copy out exactly this many bytes.
constexpr DWORD kIdentifySize = 512;
// IOCTL_SCSI_MINIPORT_IDENTIFY: FILE_DEVICE_SCSI (0x1B) << 16 | 0x0501.
constexpr DWORD kScsiMiniportIdentify = 0x001B0501;
constexpr DWORD kNetbiosStatusSize = 600;
constexpr ULONG kIpHelperBufferSize = 20736;
constexpr ULONG kFirmwareBase = 0xF0000;
constexpr SIZE_T kFirmwareSize = 0xFFFF;

// A library loaded for one call and freed after it.
class ScopedLibrary {
 public:
  // A null module_ makes every Get return null, so callers test only the function pointer.
  explicit ScopedLibrary(const wchar_t* name) : module_(LoadLibraryW(name)) {}
  ~ScopedLibrary() {
    if (module_) FreeLibrary(module_);
  }
  ScopedLibrary(const ScopedLibrary&) = delete;
  ScopedLibrary& operator=(const ScopedLibrary&) = delete;
  template <typename Fn>
  Fn Get(const char* name) const {
    // Null both when the library did not load and when the export is missing.
    return module_ ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
  }

 private:
  HMODULE module_;
};

class ScopedFile {
 public:
  explicit ScopedFile(HANDLE file) : file_(file) {}
  ~ScopedFile() {
    if (valid()) CloseHandle(file_);
  }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so that is the only value
  // treated as "no handle".
  bool valid() const { return file_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return file_; }

 private:
  HANDLE file_;
};

HANDLE OpenDevice(const std::wstring& path, DWORD access) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool IsNtPlatform() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  return GetVersionExW(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// Builds a device path such as "\\.\PhysicalDrive2" from a format and a small drive or controller
// number.
std::wstring Numbered(const wchar_t* format, int number) {
  wchar_t path[32];
  swprintf(path, 32, format, number);
  return path;
}

// IDENTIFY of one drive through SMART; empty when it does not answer.
std::string SmartIdentifyDrive(HANDLE device, int drive) {
  GETVERSIONINPARAMS version = {};
  DWORD returned = 0;
  // A zero device map means the SMART driver reports no IDE devices, so no IDENTIFY is sent.
  if (!DeviceIoControl(device, SMART_GET_VERSION, nullptr, 0, &version, sizeof(version), &returned, nullptr) ||
      version.bIDEDeviceMap == 0) {
    return std::string();
  }
  SENDCMDINPARAMS in = {};
  in.cBufferSize = kIdentifySize;
  in.irDriveRegs.bSectorCountReg = 1;
  in.irDriveRegs.bSectorNumberReg = 1;
  // The ATA device-select value: odd drive numbers use 0xB0 and even ones use 0xA0.
  in.irDriveRegs.bDriveHeadReg = (drive & 1) ? 0xB0 : 0xA0;
  // ATAPI devices answer IDENTIFY PACKET DEVICE (0xA1) instead.
  in.irDriveRegs.bCommandReg = ((version.bIDEDeviceMap >> drive) & 0x10) ? 0xA1 : 0xEC;
  in.bDriveNumber = static_cast<BYTE>(drive);
  // SENDCMDOUTPARAMS ends in a one-byte bBuffer, so one byte is taken off and the full 512-byte
  // block is added; the input size in the call below is trimmed the same way.
  std::string out(sizeof(SENDCMDOUTPARAMS) - 1 + kIdentifySize, '\0');
  if (!DeviceIoControl(device, SMART_RCV_DRIVE_DATA, &in, sizeof(in) - 1, &out[0], static_cast<DWORD>(out.size()),
                       &returned, nullptr)) {
    return std::string();
  }
  // Because out was sized to hold the whole block, this is always 512 bytes, with zeros wherever
  // the driver wrote less.
  return out.substr(offsetof(SENDCMDOUTPARAMS, bBuffer), kIdentifySize);
}

// IDENTIFY of one drive through a SCSI miniport; empty when it does not answer.
std::string ScsiIdentifyDrive(HANDLE controller, int drive) {
  const size_t header = sizeof(SRB_IO_CONTROL);
  const size_t out_size = sizeof(SENDCMDOUTPARAMS) - 1 + kIdentifySize;
  // One buffer carries the SRB_IO_CONTROL header followed by the command; the miniport writes its
  // SENDCMDOUTPARAMS reply over the same space after the header.
  std::string buffer(header + out_size, '\0');
  SRB_IO_CONTROL* control = reinterpret_cast<SRB_IO_CONTROL*>(&buffer[0]);
  control->HeaderLength = header;
  memcpy(control->Signature, "SCSIDISK", 8);
  control->Timeout = 10000;
  control->ControlCode = kScsiMiniportIdentify;
  // Length counts only the bytes after the header, which is the size of the reply area.
  control->Length = out_size;
  SENDCMDINPARAMS* in = reinterpret_cast<SENDCMDINPARAMS*>(&buffer[header]);
  // Only ATA IDENTIFY DEVICE is sent here; unlike the SMART path, there is no ATAPI variant.
  in->irDriveRegs.bCommandReg = 0xEC;
  in->bDriveNumber = static_cast<BYTE>(drive);
  DWORD returned = 0;
  if (!DeviceIoControl(controller, IOCTL_SCSI_MINIPORT, &buffer[0],
                       static_cast<DWORD>(header + sizeof(SENDCMDINPARAMS) - 1), &buffer[0],
                       static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
    return std::string();
  }
  return buffer.substr(header + offsetof(SENDCMDOUTPARAMS, bBuffer), kIdentifySize);
}

}  // namespace

void SystemHardwareSources::Cpuid1(uint32_t* eax, uint32_t* edx) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Without CPUID (pre-586 processors) the piece is all zeros.
  if (!__get_cpuid(1, &a, &b, &c, &d)) a = d = 0;
  *eax = a;
  *edx = d;
}

bool SystemHardwareSources::NetbiosAdapters(std::vector<AdapterAddress>* adapters) {
  using NetbiosFn = UCHAR(APIENTRY*)(PNCB);
  const ScopedLibrary library(L"NETAPI32.DLL");
  const NetbiosFn netbios = library.Get<NetbiosFn>("Netbios");
  // False only when Netbios is unavailable or the adapter enumeration fails; true with no entries
  // added is also possible.
  if (!netbios) return false;
  LANA_ENUM lanas = {};
  NCB ncb = {};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&lanas);
  ncb.ncb_length = sizeof(lanas);
  if (netbios(&ncb) != NRC_GOODRET) return false;
  // The second bound keeps i inside the lana array even if the reported length is larger than the
  // array.
  for (int i = 0; i < lanas.length && i < MAX_LANA + 1; ++i) {
    ncb = NCB();
    ncb.ncb_command = NCBRESET;
    ncb.ncb_lana_num = lanas.lana[i];
    // The reset result is ignored; the status query below still decides whether this adapter is
    // recorded.
    netbios(&ncb);

    unsigned char status[kNetbiosStatusSize] = {};
    ncb = NCB();
    ncb.ncb_command = NCBASTAT;
    ncb.ncb_lana_num = lanas.lana[i];
    memset(ncb.ncb_callname, ' ', NCBNAMSZ);
    // "*" padded with spaces asks for the status of the local adapter on this LANA.
    ncb.ncb_callname[0] = '*';
    ncb.ncb_buffer = status;
    ncb.ncb_length = sizeof(status);
    if (netbios(&ncb) == NRC_GOODRET) {
      const ADAPTER_STATUS* adapter = reinterpret_cast<const ADAPTER_STATUS*>(status);
      // Only the first 6 bytes of adapter_address are kept as the address.
      adapters->push_back({lanas.lana[i], std::string(reinterpret_cast<const char*>(adapter->adapter_address), 6)});
    }
  }
  return true;
}

std::vector<AdapterAddress> SystemHardwareSources::IpHelperAdapters() {
  using GetAdaptersInfoFn = DWORD(WINAPI*)(PIP_ADAPTER_INFO, PULONG);
  std::vector<AdapterAddress> adapters;
  const ScopedLibrary library(L"IPHLPAPI.DLL");
  const GetAdaptersInfoFn get_adapters_info = library.Get<GetAdaptersInfoFn>("GetAdaptersInfo");
  if (!get_adapters_info) return adapters;
  // IP_ADAPTER_INFO holds pointers, so the buffer must be aligned for them.
  std::vector<ULONG_PTR> buffer(kIpHelperBufferSize / sizeof(ULONG_PTR));
  // A fixed buffer is used without a retry, so when the adapter list does not fit the call fails
  // and the result is empty.
  ULONG size = kIpHelperBufferSize;
  PIP_ADAPTER_INFO info = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data());
  if (get_adapters_info(info, &size) != NO_ERROR) return adapters;
  for (; info; info = info->Next) {
    // Caps the copy at the size of the Address array; for example, a reported length of 6 copies 6
    // bytes.
    const UINT length = info->AddressLength < MAX_ADAPTER_ADDRESS_LENGTH ? info->AddressLength
                                                                        : MAX_ADAPTER_ADDRESS_LENGTH;
    adapters.push_back({info->Index, std::string(reinterpret_cast<const char*>(info->Address), length)});
  }
  return adapters;
}

std::unique_ptr<WmiSource> SystemHardwareSources::OpenWmi() { return WmiConnection::Open(); }

std::string SystemHardwareSources::PermanentAddress(const std::wstring& device_path) {
  // Access 0 opens the device for queries only, without read or write rights.
  const ScopedFile device(OpenDevice(device_path, 0));
  if (!device.valid()) return std::string();
  DWORD oid = OID_802_3_PERMANENT_ADDRESS;
  unsigned char address[8] = {};
  DWORD returned = 0;
  if (!DeviceIoControl(device.get(), IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, sizeof(oid), address, sizeof(address),
                       &returned, nullptr)) {
    return std::string();
  }
  // Keeps only the bytes the driver reported, with at most 8.
  return std::string(reinterpret_cast<const char*>(address), returned < 8 ? returned : 8);
}

std::vector<std::string> SystemHardwareSources::SmartIdentify() {
  std::vector<std::string> answers;
  if (!IsNtPlatform()) return answers;
  // Tries physical drives 0 to 3; drives that cannot be opened or do not answer are skipped, so an
  // answer's position need not match its drive number.
  for (int drive = 0; drive < 4; ++drive) {
    const ScopedFile device(OpenDevice(Numbered(L"\\\\.\\PhysicalDrive%d", drive), GENERIC_READ | GENERIC_WRITE));
    if (!device.valid()) continue;
    std::string answer = SmartIdentifyDrive(device.get(), drive);
    if (!answer.empty()) answers.push_back(std::move(answer));
  }
  return answers;
}

std::vector<std::string> SystemHardwareSources::ScsiIdentify() {
  std::vector<std::string> answers;
  if (!IsNtPlatform()) return answers;
  // Two controllers with two drives each give at most four answers, in controller then drive
  // order.
  for (int controller = 0; controller < 2; ++controller) {
    const ScopedFile device(OpenDevice(Numbered(L"\\\\.\\Scsi%d:", controller), GENERIC_READ | GENERIC_WRITE));
    if (!device.valid()) continue;
    for (int drive = 0; drive < 2; ++drive) {
      std::string answer = ScsiIdentifyDrive(device.get(), drive);
      if (!answer.empty()) answers.push_back(std::move(answer));
    }
  }
  return answers;
}

std::string SystemHardwareSources::FirmwareArea() {
  using OpenSectionFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES);
  using MapViewFn = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID*, ULONG_PTR, SIZE_T, PLARGE_INTEGER, PSIZE_T, DWORD,
                                     ULONG, ULONG);
  using UnmapViewFn = NTSTATUS(NTAPI*)(HANDLE, PVOID);
  const ScopedLibrary ntdll(L"ntdll.dll");
  const auto open_section = ntdll.Get<OpenSectionFn>("ZwOpenSection");
  const auto map_view = ntdll.Get<MapViewFn>("ZwMapViewOfSection");
  const auto unmap_view = ntdll.Get<UnmapViewFn>("ZwUnmapViewOfSection");
  if (!open_section || !map_view || !unmap_view) return std::string();

  // A writable array, because UNICODE_STRING takes a non-const buffer.
  wchar_t name_text[] = L"\\device\\physicalmemory";
  UNICODE_STRING name;
  name.Buffer = name_text;
  // Length is in bytes without the terminator; MaximumLength adds room for the terminator.
  name.Length = static_cast<USHORT>(wcslen(name_text) * sizeof(wchar_t));
  name.MaximumLength = name.Length + sizeof(wchar_t);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE section = nullptr;
  // Any failure up to here returns an empty string, and no section handle is left open.
  if (!NT_SUCCESS(open_section(&section, SECTION_MAP_READ, &attributes))) return std::string();

  std::string area;
  PVOID view = nullptr;
  SIZE_T view_size = kFirmwareSize;
  LARGE_INTEGER offset;
  offset.QuadPart = kFirmwareBase;
  // Value 1 of the section-inherit argument, which requests a shared view.
  const DWORD kViewShare = 1;
  if (NT_SUCCESS(map_view(section, GetCurrentProcess(), &view, 0, kFirmwareSize, &offset, &view_size, kViewShare, 0,
                          PAGE_READONLY)) &&
      view) {
    // The mapped size can come back larger than requested, so the copy is capped at kFirmwareSize
    // bytes.
    area.assign(static_cast<const char*>(view), view_size < kFirmwareSize ? view_size : kFirmwareSize);
    unmap_view(GetCurrentProcess(), view);
  }
  CloseHandle(section);
  return area;
}

}  // namespace kpg
