/*
 * Keeps the process-wide map from service name to service and counts repeated connects per entry.
 * Each method holds the one lock for its whole body and only reads or edits the map.
 */
#include "framework/service_table.h"

namespace ks {
namespace framework {

using base::scoped_refptr;

ServiceTable* ServiceTable::Get() {
  static ServiceTable* const table = new ServiceTable;
  return table;
}

BaseService* ServiceTable::Reconnect(const std::string& name, int mode, bool* exists) {
  base::AutoLock hold(lock_);
  auto it = services_.find(name);
  *exists = it != services_.end();
  // Example: a service of mode 1 asked for with mode 2 gives 1 & 2 = 0, so null is returned with
  // *exists true.
  if (!*exists || (it->second.service->mode() & mode) == 0) return nullptr;
  ++it->second.extra_handles;
  return it->second.service.get();
}

scoped_refptr<BaseService> ServiceTable::Insert(scoped_refptr<BaseService> service) {
  base::AutoLock hold(lock_);
  // operator[] makes an empty entry for a new name, so the swap then hands back null.
  Entry& entry = services_[service->name()];
  std::swap(entry.service, service);
  // A replaced service's handle count does not carry over to the new one.
  entry.extra_handles = 0;
  return service;
}

// Compares addresses only; the handle is never dereferenced.
bool ServiceTable::Contains(const void* handle) {
  base::AutoLock hold(lock_);
  for (const auto& entry : services_) {
    if (entry.second.service.get() == handle) return true;
  }
  return false;
}

bool ServiceTable::Release(const void* handle, scoped_refptr<BaseService>* removed) {
  base::AutoLock hold(lock_);
  for (auto it = services_.begin(); it != services_.end(); ++it) {
    if (it->second.service.get() != handle) continue;
    // Example: connected twice, the count is 1; the first Release makes it 0, and the second
    // removes the entry.
    if (it->second.extra_handles > 0) {
      --it->second.extra_handles;
    } else {
      *removed = std::move(it->second.service);
      services_.erase(it);
    }
    return true;
  }
  return false;
}

std::vector<scoped_refptr<BaseService>> ServiceTable::Snapshot() {
  base::AutoLock hold(lock_);
  std::vector<scoped_refptr<BaseService>> services;
  services.reserve(services_.size());
  // The copied references let the caller use the services after the lock is released.
  for (const auto& entry : services_) services.push_back(entry.second.service);
  return services;
}

bool ServiceTable::Empty() {
  base::AutoLock hold(lock_);
  return services_.empty();
}

}  // namespace framework
}  // namespace ks
