// The UTF-16 copies of JSON string values that KSJsonHandle::toStringW hands
// out. Internal to the JSON handle.
//
// jsoncpp values have no room for a copy of their own, so the copies live
// here, keyed by the value's address, each beside the UTF-8 text it was made
// from. A copy is handed out again only while the value still holds that
// text; the handle forgets the copies of a value (and of everything under
// it) whenever it replaces that content or frees it, so a pointer from
// toStringW stays valid exactly until its value changes or goes, and the
// table holds no more than the copies still in use.
//
// Threads: any; one lock guards the table. Each copy is touched only
// through its own value, which its document's user keeps to one thread.
#ifndef KS_BASE_JSON_WIDE_CACHE_H_
#define KS_BASE_JSON_WIDE_CACHE_H_

#include <cstddef>

namespace Json {
class Value;
}

namespace ks {
namespace base {
namespace json_wide_cache {

// The UTF-16 copy of `value`'s string, the `length` bytes of UTF-8 at
// `utf8`, made on first use and again only when that text has changed.
const wchar_t* Get(const Json::Value* value, const char* utf8, size_t length);
// Drops the copies of `value` and of every value it contains.
void ForgetTree(const Json::Value* value);

}  // namespace json_wide_cache
}  // namespace base
}  // namespace ks

#endif  // KS_BASE_JSON_WIDE_CACHE_H_
