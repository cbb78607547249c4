// KSJsonHandle: a reference to a JSON value that someone else owns.
//
// The value model is jsoncpp's; the handle adds three conventions of the
// platform's own:
//   - 64-bit integers travel as strings "#i64/<decimal>" (getType 11);
//   - byte blocks travel as strings "#byte/<Base64>" (getType 10);
//   - wide (UTF-16) text is converted to and from the UTF-8 the value holds.
// Both prefix tests ignore letter case. A prefixed string is not isString().
//
// A handle never frees its value; copies refer to the same value. Handles
// come from a KSJsonObject (which owns its value) or from operator[] /
// append on another handle, and stay valid while that value exists.
//
// Misuse is harmless: every operation on a handle without a value, and every
// operation that does not fit the value's type (a key on an array, a
// conversion jsoncpp refuses), does nothing and returns false, 0, null or a
// handle without a value.
//
// Threads: a document is not locked; use it from one thread at a time.
// Different documents may be used on different threads.
#ifndef KS_BASE_KS_JSON_HANDLE_H_
#define KS_BASE_KS_JSON_HANDLE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/ks_export.h"
#include "base/ks_string_arg.h"

namespace Json {
class Value;
}

namespace ks {
namespace base {

class KSJsonObject;

class KS_BASE_API KSJsonHandle {
 public:
  enum JsonType {
    kNull = 0,  // also "no value"
    kInt = 1,
    kUInt = 2,
    kDouble = 3,
    kString = 4,
    kBool = 5,
    kArray = 6,
    kObject = 7,
    kBytes = 10,  // a string that begins with "#byte/"
    kInt64 = 11,  // a string that begins with "#i64/"
  };

  KSJsonHandle() = default;
  KSJsonHandle(const KSJsonHandle& other) = default;
  ~KSJsonHandle() = default;

  // A value is referred to.
  bool isValid() const { return value_ != nullptr; }
  // Both refer to the very same value.
  bool isEqual(const KSJsonHandle& other) const { return value_ == other.value_; }
  // Deep comparison: same type and equal content. Two handles without a
  // value are equal; one without a value equals nothing else.
  bool operator==(const KSJsonHandle& other) const;
  bool operator!=(const KSJsonHandle& other) const { return !(*this == other); }
  // A value is referred to and it is null.
  bool operator!() const;

  // With a value here and there: deep-copies the other's content into this
  // value. Without a value here: refers to the other's value. With a value
  // here only: nothing happens.
  KSJsonHandle& operator=(const KSJsonHandle& other);
  KSJsonHandle& operator=(bool v);
  KSJsonHandle& operator=(int v);
  KSJsonHandle& operator=(unsigned int v);
  KSJsonHandle& operator=(int64_t v);
  KSJsonHandle& operator=(uint64_t v);
  KSJsonHandle& operator=(double v);
  KSJsonHandle& operator=(const char* utf8);
  KSJsonHandle& operator=(const wchar_t* text);

  // Replace the content; true when a value is referred to.
  bool putBool(bool v);
  bool putInt(int v);
  bool putUInt(unsigned int v);
  bool putInt64(int64_t v);    // "#i64/" + signed decimal
  bool putUInt64(uint64_t v);  // "#i64/" + unsigned decimal
  bool putDouble(double v);
  bool putString(const char* utf8);  // null or empty: the empty string
  bool putStringW(const wchar_t* text);
  bool putUTF8String(const char* utf8);
  // "#byte/" + Base64 of the bytes; false (nothing stored) for null data or
  // a length that is not positive.
  bool putBytes(const void* data, int len);

  JsonType getType() const;
  bool isNull() const { return getType() == kNull; }
  bool isBool() const { return getType() == kBool; }
  bool isInt() const { return getType() == kInt; }
  bool isUInt() const { return getType() == kUInt; }
  bool isInt64() const { return getType() == kInt64; }
  bool isDouble() const { return getType() == kDouble; }
  bool isString() const { return getType() == kString; }
  bool isArray() const { return getType() == kArray; }
  bool isObject() const { return getType() == kObject; }
  bool isBytes() const { return getType() == kBytes; }

  // The UTF-8 text of a string value (prefixed forms included), owned by
  // the value; null for any other value.
  const char* toStringA() const;
  // The UTF-16 text of a string value, kept with the value and valid until
  // the value changes or goes; an empty string gives L"". Null for any
  // other value.
  const wchar_t* toStringW() const;
  // jsoncpp's conversions; 0 / false where jsoncpp refuses one.
  int toInt() const;
  unsigned int toUInt() const;
  double toDouble() const;
  bool toBool() const;
  // The decimal number after a "#i64/" prefix; 0 for any other value.
  int64_t toInt64() const;
  // The same number taken as unsigned; digits up to 2^64 - 1 read exactly.
  uint64_t toUInt64() const;
  // Bytes values only (false otherwise). The needed size is (length of the
  // Base64 text / 4) * 3. With out null: len = needed size, true. With out:
  // false when len is below the needed size, else decodes into out and
  // returns true, leaving len unchanged.
  bool toBytes(unsigned char* out, int& len) const;
  bool getBytes(unsigned char* out, int& len) const { return toBytes(out, len); }

  // Element count of an array; 0 for anything else.
  int arraySize() const;
  // Null, or an array or object without members.
  bool empty() const;
  // Exchanges the two values' contents.
  void swap(KSJsonHandle& other);
  // Removes every element or member of an array or object.
  void clear();
  // Sets the element count of an array (a null value becomes one).
  void resize(int n);

  // The element at `index`, created (nulls in between) beyond the end; a
  // null value becomes an array. No value for a negative index or another
  // type of value.
  KSJsonHandle operator[](int index);
  // Deep-copies `item` into a new last element and returns it.
  KSJsonHandle append(const KSJsonHandle& item);
  // The member named `key` (UTF-8), created null when missing; a null value
  // becomes an object. A null key is the empty name.
  KSJsonHandle operator[](const char* key);
  // The same with the key converted with the system ANSI code page.
  KSJsonHandle operator[](const wchar_t* key);
  // Removes the member and returns it (null when there was none).
  KSJsonObject remove(const char* key);
  bool hasKey(const char* key) const;
  // Member names of an object in jsoncpp's (sorted) order; empty otherwise.
  std::vector<std::string> memberNames() const;

 protected:
  explicit KSJsonHandle(Json::Value* value) : value_(value) {}

  Json::Value* value_ = nullptr;  // not owned here; see KSJsonObject
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_KS_JSON_HANDLE_H_
