#include "base/json_wide_cache.h"

#include <json/value.h>

#include <atomic>
#include <unordered_map>

#include "base/ks_coder.h"
#include "base/lock.h"

namespace ks {
namespace base {
namespace json_wide_cache {

namespace {

struct Entry {
  std::string utf8;  // the text the copy was made from
  std::wstring wide;
};

struct Table {
  Lock lock;
  std::unordered_map<const Json::Value*, Entry> entries;  // guarded by lock
  // Entries in the table, readable without the lock: most documents never
  // ask for wide text, and their changes then skip the walk below.
  std::atomic<size_t> size{0};
};

Table& GetTable() {
  static Table* const table = new Table;  // never destroyed: used at exit
  return *table;
}

void ForgetLocked(Table& table, const Json::Value* value) {
  if (table.entries.erase(value) != 0) table.size.store(table.entries.size());
  if (!value->isArray() && !value->isObject()) return;
  for (auto it = value->begin(); it != value->end(); ++it) ForgetLocked(table, &*it);
}

}  // namespace

const wchar_t* Get(const Json::Value* value, const char* utf8, size_t length) {
  Table& table = GetTable();
  AutoLock hold(table.lock);
  Entry& entry = table.entries[value];
  if (entry.utf8.compare(0, std::string::npos, utf8, length) != 0) {
    entry.utf8.assign(utf8, length);
    entry.wide = KSCoder::Utf8ToWString(entry.utf8);
  }
  table.size.store(table.entries.size());
  return entry.wide.c_str();
}

void ForgetTree(const Json::Value* value) {
  Table& table = GetTable();
  if (!value || table.size.load() == 0) return;
  AutoLock hold(table.lock);
  ForgetLocked(table, value);
}

}  // namespace json_wide_cache
}  // namespace base
}  // namespace ks
