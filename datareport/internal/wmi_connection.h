// A WMI connection to "ROOT\CIMV2" on the calling thread.
//
// Open() initialises COM (multithreaded) for the thread, sets the process's
// COM security when nobody has yet, connects and sets the proxy blanket.
// The object owns the locator and services objects and undoes the COM
// initialisation it did when it is destroyed, on the same thread.
#ifndef DATAREPORT_INTERNAL_WMI_CONNECTION_H_
#define DATAREPORT_INTERNAL_WMI_CONNECTION_H_

#include <memory>
#include <string>
#include <vector>

#include "datareport/internal/hardware_sources.h"

struct IWbemLocator;
struct IWbemServices;

namespace kpg {

class WmiConnection : public WmiSource {
 public:
  // Null when any step fails (COM is then left as it was found).
  static std::unique_ptr<WmiConnection> Open();
  ~WmiConnection() override;
  WmiConnection(const WmiConnection&) = delete;
  WmiConnection& operator=(const WmiConnection&) = delete;

  std::vector<std::vector<std::wstring>> Query(const std::wstring& wql,
                                                const std::vector<std::wstring>& properties) override;

 private:
  WmiConnection(bool com_initialized, IWbemLocator* locator, IWbemServices* services);

  bool com_initialized_;
  IWbemLocator* locator_;
  IWbemServices* services_;
};

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_WMI_CONNECTION_H_
