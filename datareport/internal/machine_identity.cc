/*
 * Derives the two machine identifiers by hashing text gathered through HardwareSources and, for
 * some pieces, through a WMI connection opened for each call. The identifiers are kept in
 * HKEY_CURRENT_USER so later runs return the same value. GetMidFrom prefers either cached copy and
 * gathers hardware only when both are empty, then writes the digest under both keys.
 * GetTalloMidFrom gathers on every call when WMI opens, so its cache decides the result only
 * without WMI. The anonymous helpers each turn one hardware source into a text piece through the
 * hardware_pieces formatters.
 */
#include "datareport/internal/machine_identity.h"

#include <windows.h>

#include <string>
#include <vector>

#include "datareport/internal/hardware_pieces.h"
#include "datareport/internal/md5.h"
#include "datareport/internal/registry_value.h"
#include "datareport/internal/utf8.h"

namespace kpg {

const wchar_t kMidKey[] = L"SOFTWARE\\Varnel\\ksdata_report";
const wchar_t kMidCopyKey[] = L"SOFTWARE\\Varnel\\ksdata_report_tallo";
const wchar_t kTalloMidKey[] = L"Software\\Varnel\\datareportsdk";

namespace {

constexpr wchar_t kMidValue[] = L"mid";
constexpr char kTalloMidValue[] = "mid_2";
constexpr size_t kTalloMidMaxLength = 33;

std::string Processor(HardwareSources& hardware) {
  uint32_t eax = 0, edx = 0;
  hardware.Cpuid1(&eax, &edx);
  return ProcessorPiece(eax, edx);
}

std::string FirmwareText(HardwareSources& hardware) { return FirmwareTextFromArea(hardware.FirmwareArea()); }

// NetBIOS enumeration is tried first, and the IP Helper list is used only when it reports failure,
// so the two sources never both contribute.
std::string AdapterAddresses(HardwareSources& hardware) {
  std::vector<AdapterAddress> adapters;
  if (hardware.NetbiosAdapters(&adapters)) return NetbiosAdapterText(adapters);
  return IpHelperAdapterText(hardware.IpHelperAdapters());
}

// SCSI answers are consulted only when SMART returns none, and of those only the ones
// IdentifyHasModel accepts are kept; with neither, DiskPieceFromIdentify receives an empty list.
std::string DiskIdentification(HardwareSources& hardware) {
  std::vector<std::string> answers = hardware.SmartIdentify();
  if (answers.empty()) {
    for (std::string& answer : hardware.ScsiIdentify()) {
      if (IdentifyHasModel(answer)) answers.push_back(std::move(answer));
    }
  }
  return DiskPieceFromIdentify(answers);
}

std::string WmiList(WmiSource& wmi, const std::wstring& wql, const std::vector<std::wstring>& properties) {
  return WmiListText(wmi.Query(wql, properties));
}

// Only rows whose first value, the PNPDeviceID, passes IsPciDeviceId contribute, and rows with no
// values are skipped; each permanent address is read through the adapter's NDIS device path and
// written as upper-case hex.
std::string NdisAddresses(HardwareSources& hardware, WmiSource& wmi) {
  std::vector<std::string> texts;
  for (const auto& values : wmi.Query(L"SELECT * FROM Win32_NetworkAdapter", {L"PNPDeviceID"})) {
    if (values.empty() || !IsPciDeviceId(values[0])) continue;
    texts.push_back(UpperHex(hardware.PermanentAddress(NdisDevicePath(values[0]))));
  }
  return SortedConcat(std::move(texts));
}

}  // namespace

// Only the first 32 characters are checked, so a 33-character value passes whatever its last
// character is; GetTalloMidFrom uses that position for the "-" of a digest computed without WMI.
bool IsValidTalloMid(const std::string& value) {
  if (value.size() != 32 && value.size() != 33) return false;
  for (size_t i = 0; i < 32; ++i) {
    const char c = value[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::wstring GetMidFrom(HardwareSources& hardware) {
  // The first read passes create_key true, so this key is created even when the value is missing;
  // the copy key is only opened.
  std::wstring mid = ReadRegistryString(HKEY_CURRENT_USER, kMidKey, kMidValue, true);
  if (!mid.empty()) return mid;
  mid = ReadRegistryString(HKEY_CURRENT_USER, kMidCopyKey, kMidValue, false);
  if (!mid.empty()) return mid;

  // Any change to the order of these pieces, or to any one of them, changes the digest on machines
  // that have no cached value.
  std::string raw = Processor(hardware) + AdapterAddresses(hardware);
  if (std::unique_ptr<WmiSource> wmi = hardware.OpenWmi()) {
    raw += WmiList(*wmi, L"SELECT * FROM Win32_LogicalDisk", {L"VolumeSerialNumber"});
    raw += WmiList(*wmi, L"SELECT * FROM Win32_OperatingSystem", {L"SerialNumber"});
    raw += WmiList(*wmi, L"SELECT * FROM Win32_DiskDrive", {L"PNPDeviceID"});
    raw += WmiList(*wmi, L"SELECT * FROM Win32_SoundDevice", {L"PNPDeviceID"});
    raw += WmiList(*wmi, L"SELECT * FROM Win32_VideoController", {L"PNPDeviceID"});
  }
  raw += DiskIdentification(hardware);
  raw += FirmwareText(hardware);

  mid = Widen(Md5Hex(raw));
  // Both keys get the value so that either copy alone can restore the identifier on a later run.
  WriteRegistryString(HKEY_CURRENT_USER, kMidKey, kMidValue, mid);
  WriteRegistryString(HKEY_CURRENT_USER, kMidCopyKey, kMidValue, mid);
  return mid;
}

std::wstring GetTalloMidFrom(HardwareSources& hardware) {
  std::string raw;
  bool from_wmi = false;
  // With WMI the identifier is rebuilt from hardware on every call; the cache is then only
  // compared, never returned.
  if (std::unique_ptr<WmiSource> wmi = hardware.OpenWmi()) {
    from_wmi = true;
    raw = Processor(hardware) + "|" + NdisAddresses(hardware, *wmi) + "|" +
          WmiList(*wmi, L"SELECT * FROM Win32_DiskDrive WHERE InterfaceType = 'IDE' OR InterfaceType = 'SCSI'",
                  {L"Model", L"SerialNumber"}) +
          "|" + WmiList(*wmi, L"SELECT * FROM Win32_BIOS", {L"Manufacturer", L"SerialNumber"}) + "|" +
          WmiList(*wmi, L"SELECT * FROM Win32_BaseBoard", {L"Manufacturer", L"Product", L"SerialNumber"});
  }

  // A maximum of 33 characters admits the "-"-suffixed form; a longer or malformed value counts as
  // no cache.
  std::string cached;
  const bool cached_valid =
      ReadRegistryNarrowString(HKEY_CURRENT_USER, kTalloMidKey, kTalloMidValue, kTalloMidMaxLength, &cached) &&
      IsValidTalloMid(cached);
  // Without WMI a valid cached value wins, even one computed with WMI, so a machine whose WMI
  // later fails keeps its earlier identifier.
  if (!from_wmi) {
    if (cached_valid) return Widen(cached);
    raw = Processor(hardware) + AdapterAddresses(hardware) + DiskIdentification(hardware) + FirmwareText(hardware);
  }

  // The "-" marks an identifier computed without WMI.
  const std::string tallo_mid = Md5Hex(raw) + (from_wmi ? "" : "-");
  // The registry is written only when there is no valid cache or the new value differs, so a
  // stable identifier causes no write.
  if (!cached_valid || tallo_mid != cached) {
    WriteRegistryNarrowString(HKEY_CURRENT_USER, kTalloMidKey, kTalloMidValue, tallo_mid);
  }
  return Widen(tallo_mid);
}

}  // namespace kpg
