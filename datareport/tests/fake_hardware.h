// HardwareSources and WmiSource with values set by the test, counting how
// often the hardware is asked, and the raw answers they hand out.
#ifndef DATAREPORT_TESTS_FAKE_HARDWARE_H_
#define DATAREPORT_TESTS_FAKE_HARDWARE_H_

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datareport/internal/hardware_sources.h"

namespace kpg_test {

using WmiObjects = std::vector<std::vector<std::wstring>>;

// A 512-byte IDENTIFY answer with the given serial (20 bytes at 20) and
// model (40 bytes at 54) fields, blank-padded as drives report them.
inline std::string IdentifyAnswer(const std::string& serial, const std::string& model) {
  std::string answer(512, '\0');
  answer.replace(20, 20, (serial + std::string(20, ' ')).substr(0, 20));
  answer.replace(54, 40, (model + std::string(40, ' ')).substr(0, 40));
  return answer;
}

class FakeWmi : public kpg::WmiSource {
 public:
  // Answers by query text; a query without an answer returns no objects.
  explicit FakeWmi(std::map<std::wstring, WmiObjects> answers) : answers_(std::move(answers)) {}
  WmiObjects Query(const std::wstring& wql, const std::vector<std::wstring>& properties) override {
    const auto it = answers_.find(wql);
    return it == answers_.end() ? WmiObjects() : it->second;
  }

 private:
  std::map<std::wstring, WmiObjects> answers_;
};

class FakeHardware : public kpg::HardwareSources {
 public:
  void Cpuid1(uint32_t* eax, uint32_t* edx) override {
    ++calls;
    *eax = cpu_eax;
    *edx = cpu_edx;
  }
  bool NetbiosAdapters(std::vector<kpg::AdapterAddress>* adapters) override {
    ++calls;
    *adapters = netbios;
    return netbios_works;
  }
  std::vector<kpg::AdapterAddress> IpHelperAdapters() override {
    ++calls;
    return ip_helper;
  }
  std::unique_ptr<kpg::WmiSource> OpenWmi() override {
    ++calls;
    if (!wmi_works) return nullptr;
    return std::unique_ptr<kpg::WmiSource>(new FakeWmi(wmi));
  }
  std::string PermanentAddress(const std::wstring& device_path) override {
    ++calls;
    const auto it = permanent_addresses.find(device_path);
    return it == permanent_addresses.end() ? std::string() : it->second;
  }
  std::vector<std::string> SmartIdentify() override {
    ++calls;
    return smart;
  }
  std::vector<std::string> ScsiIdentify() override {
    ++calls;
    return scsi;
  }
  std::string FirmwareArea() override {
    ++calls;
    return firmware;
  }

  uint32_t cpu_eax = 0x000306A9;
  uint32_t cpu_edx = 0xBFEBFBFF;
  bool netbios_works = true;
  std::vector<kpg::AdapterAddress> netbios;
  std::vector<kpg::AdapterAddress> ip_helper;
  bool wmi_works = true;
  std::map<std::wstring, WmiObjects> wmi;
  std::map<std::wstring, std::string> permanent_addresses;
  std::vector<std::string> smart;
  std::vector<std::string> scsi;
  std::string firmware;
  int calls = 0;  // every hardware source counts
};

}  // namespace kpg_test

#endif  // DATAREPORT_TESTS_FAKE_HARDWARE_H_
