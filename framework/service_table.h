// ServiceTable: the services the exported messaging functions have open in
// this process, by name, and the checks that make a handle valid (a handle
// is the address of a BaseService that is in the table).
//
// The table holds one reference to each service, and counts the further
// handles a repeated connect gave out for it: each shut-down first takes
// one of those back, and only the last one removes the service. (Counting
// them, rather than reading the service's reference count, keeps the
// references that a concurrent send or connect holds for a moment from
// being taken for handles.)
//
// The lock guards only the map: no service is initialised, shut down or
// called under it, because those wait for the named threads. Any thread.
#ifndef KS_FRAMEWORK_SERVICE_TABLE_H_
#define KS_FRAMEWORK_SERVICE_TABLE_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "base/lock.h"
#include "base/ref_counted.h"
#include "framework/base_service.h"

namespace ks {
namespace framework {

class ServiceTable {
 public:
  // The process's table (created on first use, never destroyed).
  static ServiceTable* Get();

  // The service of that name when its mode shares a bit with `mode`,
  // counting one more handle for it; null otherwise. *exists tells whether
  // a service of that name is open at all.
  BaseService* Reconnect(const std::string& name, int mode, bool* exists);
  // Puts `service` under its name; returns what it replaced (the caller
  // drops that outside the lock).
  base::scoped_refptr<BaseService> Insert(base::scoped_refptr<BaseService> service);
  // Whether `handle` is a service in the table.
  bool Contains(const void* handle);
  // For a service in the table: takes back one handle a repeated connect
  // gave out, or, when there is none, removes the service and returns the
  // table's reference in *removed (for the caller to drop). False when
  // `handle` is not in the table.
  bool Release(const void* handle, base::scoped_refptr<BaseService>* removed);
  // Every service, each with a reference.
  std::vector<base::scoped_refptr<BaseService>> Snapshot();
  bool Empty();

 private:
  ServiceTable() = default;

  base::Lock lock_;
  struct Entry {
    base::scoped_refptr<BaseService> service;
    int extra_handles = 0;
  };
  std::unordered_map<std::string, Entry> services_;  // guarded by lock_
};

}  // namespace framework
}  // namespace ks

#endif  // KS_FRAMEWORK_SERVICE_TABLE_H_
