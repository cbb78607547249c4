// KSJsonObject: a JSON document that owns its value, with every operation of
// KSJsonHandle, plus reading and writing JSON text.
//
// Every constructor creates the value on the heap; the destructor frees it
// (and with it every handle taken into it goes stale). Copies are deep.
//
// Text: jsonWrite produces jsoncpp's compact form (no indentation, one line
// feed at the end, characters outside ASCII as \u escapes); jsonParse reads
// with jsoncpp's reader in its default mode (comments accepted).
#ifndef KS_BASE_KS_JSON_OBJECT_H_
#define KS_BASE_KS_JSON_OBJECT_H_

#include "base/ks_json_handle.h"

namespace ks {
namespace base {

class KS_BASE_API KSJsonObject : public KSJsonHandle {
 public:
  // An empty value of that type: null, 0, 0u, 0.0, "", false, [], {}; the
  // bytes type gives an empty "#byte/" string and the 64-bit type "#i64/0".
  // Any other number gives null.
  explicit KSJsonObject(JsonType type = kNull);
  explicit KSJsonObject(bool v);
  explicit KSJsonObject(int v);
  explicit KSJsonObject(unsigned int v);
  explicit KSJsonObject(double v);
  // A string value (null: the empty string); not parsed.
  explicit KSJsonObject(const char* utf8);
  KSJsonObject(const char* begin, const char* end);
  // Deep copies; null when the source has no value.
  KSJsonObject(const KSJsonObject& other);
  explicit KSJsonObject(const KSJsonHandle& other);
  ~KSJsonObject();

  // Deep copies; a source without a value makes this value null.
  KSJsonObject& operator=(const KSJsonObject& other);
  KSJsonObject& operator=(const KSJsonHandle& other);
  using KSJsonHandle::operator=;

  // Hands the compact UTF-8 text to out->assign(text, -1); false when out
  // is null.
  bool jsonWrite(IKSStringArgA* out) const;
  // The same text as UTF-16.
  bool jsonWrite(IKSStringArgW* out) const;
  // Parses [begin, end) (end null: up to the terminator) into this value
  // and returns the reader's verdict; false without touching the value
  // when the text is null or empty. After a failure the value holds what
  // the reader left.
  bool jsonParse(const char* begin, const char* end = nullptr);
  // The same for UTF-16 text, converted to UTF-8 first.
  bool jsonParse(const wchar_t* begin, const wchar_t* end = nullptr);
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_KS_JSON_OBJECT_H_
