// HardwareSources over the real machine: CPUID, Netbios and the IP helper,
// WMI, NDIS and SMART device I/O, and the physical-memory section. Used on
// the machine-information thread only.
#ifndef DATAREPORT_INTERNAL_SYSTEM_HARDWARE_SOURCES_H_
#define DATAREPORT_INTERNAL_SYSTEM_HARDWARE_SOURCES_H_

#include "datareport/internal/hardware_sources.h"

namespace kpg {

class SystemHardwareSources : public HardwareSources {
 public:
  void Cpuid1(uint32_t* eax, uint32_t* edx) override;
  bool NetbiosAdapters(std::vector<AdapterAddress>* adapters) override;
  std::vector<AdapterAddress> IpHelperAdapters() override;
  std::unique_ptr<WmiSource> OpenWmi() override;
  std::string PermanentAddress(const std::wstring& device_path) override;
  std::vector<std::string> SmartIdentify() override;
  std::vector<std::string> ScsiIdentify() override;
  std::string FirmwareArea() override;
};

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_SYSTEM_HARDWARE_SOURCES_H_
