// The machine's hardware data as the machine identifiers read it, behind an
// interface so tests can feed in any values. SystemHardwareSources reads
// the real machine; every method returns empty data when its source cannot
// be read. Each source returns raw data only: how it becomes identifier
// text lives in hardware_pieces and machine_identity.
#ifndef DATAREPORT_INTERNAL_HARDWARE_SOURCES_H_
#define DATAREPORT_INTERNAL_HARDWARE_SOURCES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kpg {

// A network adapter: its Netbios adapter number or IP-helper index, and its
// address bytes.
struct AdapterAddress {
  unsigned number;
  std::string address;
};

// One WMI connection ("ROOT\CIMV2"), used on the thread that opened it.
class WmiSource {
 public:
  virtual ~WmiSource() = default;
  // Runs a WQL query. One entry per returned object: the values of the
  // named properties that hold strings, in the order of `properties`
  // (properties with other types are left out).
  virtual std::vector<std::vector<std::wstring>> Query(const std::wstring& wql,
                                                        const std::vector<std::wstring>& properties) = 0;
};

class HardwareSources {
 public:
  virtual ~HardwareSources() = default;
  // CPUID leaf 1: EAX (processor signature) and EDX (feature flags).
  virtual void Cpuid1(uint32_t* eax, uint32_t* edx) = 0;
  // Netbios: false when the adapters cannot be enumerated; otherwise the
  // adapters that answered the status command, address = first six bytes.
  virtual bool NetbiosAdapters(std::vector<AdapterAddress>* adapters) = 0;
  // The IP helper's adapters in list order; empty on any error.
  virtual std::vector<AdapterAddress> IpHelperAdapters() = 0;
  // Null when the WMI connection does not open.
  virtual std::unique_ptr<WmiSource> OpenWmi() = 0;
  // The permanent address (at most 8 bytes) of the network device at
  // `device_path`; empty when it cannot be read.
  virtual std::string PermanentAddress(const std::wstring& device_path) = 0;
  // 512-byte ATA IDENTIFY answers of physical drives 0 to 3 through SMART.
  virtual std::vector<std::string> SmartIdentify() = 0;
  // The same through the SCSI miniport of controllers 0 and 1, drives 0
  // and 1 on each.
  virtual std::vector<std::string> ScsiIdentify() = 0;
  // 0xFFFF bytes of physical memory from 0xF0000; empty when unavailable.
  virtual std::string FirmwareArea() = 0;
};

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_HARDWARE_SOURCES_H_
