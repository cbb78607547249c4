/*
 * Implements KSJsonHandle over a borrowed Json::Value pointer: each operation first checks value_
 * and the value's jsoncpp type, then reads or rewrites that value in place. Writers end in Put,
 * which calls json_wide_cache::ForgetTree on the old tree before swapping new content in, while
 * toStringW fills that cache; the pairing keeps cached UTF-16 text from outliving the content it
 * came from. 64-bit integers and byte blocks are plain strings carrying the "#i64/" and "#byte/"
 * prefixes that HasPrefix recognises. jsoncpp calls that may throw run inside Guarded, which turns
 * each throw into a neutral result.
 */
#include "base/ks_json_handle.h"

#include <json/value.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/json_wide_cache.h"
#include "base/ks_code_convert.h"
#include "base/ks_coder.h"
#include "base/ks_json_object.h"

namespace ks {
namespace base {

namespace {

// sizeof counts the terminator, so the lengths are 5 for "#i64/" and 6 for "#byte/"; both prefixes
// are written in lower case, which HasPrefix relies on.
constexpr char kInt64Prefix[] = "#i64/";
constexpr size_t kInt64PrefixLength = sizeof(kInt64Prefix) - 1;
constexpr char kBytesPrefix[] = "#byte/";
constexpr size_t kBytesPrefixLength = sizeof(kBytesPrefix) - 1;

// Whether the string value starts with `prefix` (ASCII, any letter case).
bool HasPrefix(const Json::Value& value, const char* prefix, size_t length) {
  const char* begin = nullptr;
  const char* end = nullptr;
  // A non-string value, or a string shorter than the prefix, fails before any character is
  // compared.
  if (!value.getString(&begin, &end) || static_cast<size_t>(end - begin) < length) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = begin[i];
    // Only the value's letters are folded, so "#I64/7" and "#BYTE/AQID" match as well; the prefix
    // argument itself must already be lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The string's text after `length` prefix characters.
std::string TextAfter(const Json::Value& value, size_t length) {
  const char* begin = nullptr;
  const char* end = nullptr;
  // Callers test HasPrefix first, so the string has at least `length` characters and begin +
  // length never passes end.
  value.getString(&begin, &end);
  return std::string(begin + length, end);
}

// jsoncpp reports a conversion or an access that does not fit the value's
// type by throwing; no exception may leave the library, so each such call
// goes through here and yields `fallback` instead.
template <typename F, typename R>
R Guarded(F&& f, R fallback) {
  try {
    return f();
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

// --- the value's content -------------------------------------------------

bool KSJsonHandle::operator==(const KSJsonHandle& other) const {
  if (!value_ || !other.value_) return value_ == other.value_;
  return *value_ == *other.value_;
}

// A handle without a value gives false here, although isNull() gives true for it.
bool KSJsonHandle::operator!() const { return value_ && value_->isNull(); }

KSJsonHandle& KSJsonHandle::operator=(const KSJsonHandle& other) {
  if (!value_) {
    // Rebinding rather than copying: value_ takes the other's pointer, which may itself be null.
    value_ = other.value_;
  } else if (other.value_ && other.value_ != value_) {
    // Copy first: the other value may lie inside this one.
    Json::Value copy(*other.value_);
    // The old content leaves the tree, so its cached wide texts are forgotten before the swap; the
    // copy then holds the old content and frees it at the end of the block.
    json_wide_cache::ForgetTree(value_);
    value_->swap(copy);
  }
  return *this;
}

KSJsonHandle& KSJsonHandle::operator=(bool v) { putBool(v); return *this; }
KSJsonHandle& KSJsonHandle::operator=(int v) { putInt(v); return *this; }
KSJsonHandle& KSJsonHandle::operator=(unsigned int v) { putUInt(v); return *this; }
KSJsonHandle& KSJsonHandle::operator=(int64_t v) { putInt64(v); return *this; }
KSJsonHandle& KSJsonHandle::operator=(uint64_t v) { putUInt64(v); return *this; }
KSJsonHandle& KSJsonHandle::operator=(double v) { putDouble(v); return *this; }
KSJsonHandle& KSJsonHandle::operator=(const char* utf8) { putString(utf8); return *this; }
KSJsonHandle& KSJsonHandle::operator=(const wchar_t* text) { putStringW(text); return *this; }

namespace {

// Replaces the content of `value` (which may be null: then nothing).
bool Put(Json::Value* value, Json::Value content) {
  // Every put* path ends here, so the null check and the cache forgetting are done once for all of
  // them; the old content dies with the by-value parameter.
  if (!value) return false;
  json_wide_cache::ForgetTree(value);
  value->swap(content);
  return true;
}

}  // namespace

bool KSJsonHandle::putBool(bool v) { return Put(value_, Json::Value(v)); }
bool KSJsonHandle::putInt(int v) { return Put(value_, Json::Value(v)); }
bool KSJsonHandle::putUInt(unsigned int v) { return Put(value_, Json::Value(v)); }
bool KSJsonHandle::putDouble(double v) { return Put(value_, Json::Value(v)); }

bool KSJsonHandle::putInt64(int64_t v) {
  char text[32];
  // Example: putInt64(-5) stores "#i64/-5". The widest text, "#i64/-9223372036854775808", is 25
  // characters, so 32 bytes always hold it.
  std::snprintf(text, sizeof(text), "%s%" PRId64, kInt64Prefix, v);
  return Put(value_, Json::Value(text));
}

bool KSJsonHandle::putUInt64(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%s%" PRIu64, kInt64Prefix, v);
  return Put(value_, Json::Value(text));
}

bool KSJsonHandle::putString(const char* utf8) { return Put(value_, Json::Value(utf8 ? utf8 : "")); }
bool KSJsonHandle::putUTF8String(const char* utf8) { return putString(utf8); }

bool KSJsonHandle::putStringW(const wchar_t* text) {
  // Wide text is stored as UTF-8; the conversion stops at the first zero unit, and a null pointer
  // stores the empty string.
  return Put(value_, Json::Value(text ? KSCoder::WStringToUtf8(text) : std::string()));
}

bool KSJsonHandle::putBytes(const void* data, int len) {
  if (!value_ || !data || len <= 0) return false;
  // Example: the bytes 01 02 03 are stored as "#byte/AQID".
  const std::string text =
      kBytesPrefix + KSCoder::encode_to_base64(static_cast<const unsigned char*>(data), static_cast<unsigned>(len));
  return Put(value_, Json::Value(text));
}

// --- reading ----------------------------------------------------------------

KSJsonHandle::JsonType KSJsonHandle::getType() const {
  if (!value_) return kNull;
  switch (value_->type()) {
    case Json::intValue:
      return kInt;
    case Json::uintValue:
      return kUInt;
    case Json::realValue:
      return kDouble;
    case Json::stringValue:
      if (HasPrefix(*value_, kBytesPrefix, kBytesPrefixLength)) return kBytes;
      if (HasPrefix(*value_, kInt64Prefix, kInt64PrefixLength)) return kInt64;
      return kString;
    case Json::booleanValue:
      return kBool;
    case Json::arrayValue:
      return kArray;
    case Json::objectValue:
      return kObject;
    default:
      return kNull;
  }
}

const char* KSJsonHandle::toStringA() const {
  return value_ && value_->isString() ? value_->asCString() : nullptr;
}

const wchar_t* KSJsonHandle::toStringW() const {
  if (!value_ || !value_->isString()) return nullptr;
  // The text in place: asking for a std::string would copy it on every call.
  const char* begin = "";
  const char* end = begin;
  value_->getString(&begin, &end);  // leaves "" for a string without storage
  // Get converts the UTF-8 span and keeps the result with this value, which is why every mutator
  // calls ForgetTree before it changes content.
  return json_wide_cache::Get(value_, begin, static_cast<size_t>(end - begin));
}

int KSJsonHandle::toInt() const {
  // For example asInt on an array, or on a uint above INT_MAX, throws inside jsoncpp and gives 0
  // here.
  return value_ ? Guarded([&] { return value_->asInt(); }, 0) : 0;
}

unsigned int KSJsonHandle::toUInt() const {
  return value_ ? Guarded([&] { return value_->asUInt(); }, 0u) : 0u;
}

double KSJsonHandle::toDouble() const {
  return value_ ? Guarded([&] { return value_->asDouble(); }, 0.0) : 0.0;
}

bool KSJsonHandle::toBool() const {
  return value_ ? Guarded([&] { return value_->asBool(); }, false) : false;
}

int64_t KSJsonHandle::toInt64() const {
  // Only prefixed strings are read, so a plain kInt value gives 0. strtoll stops at the first
  // non-digit and clamps out-of-range text, so "#i64/12abc" gives 12.
  if (!value_ || !HasPrefix(*value_, kInt64Prefix, kInt64PrefixLength)) return 0;
  const std::string digits = TextAfter(*value_, kInt64PrefixLength);
  return std::strtoll(digits.c_str(), nullptr, 10);
}

uint64_t KSJsonHandle::toUInt64() const {
  if (!value_ || !HasPrefix(*value_, kInt64Prefix, kInt64PrefixLength)) return 0;
  const std::string digits = TextAfter(*value_, kInt64PrefixLength);
  // Signed text keeps its two's complement; unsigned text reads up to the
  // twenty digits of 2^64 - 1 that putUInt64 writes.
  const char* first = digits.c_str();
  while (*first == ' ' || (*first >= '\t' && *first <= '\r')) ++first;
  // Example: "#i64/-1" reads as -1 and becomes 18446744073709551615, the same bits that
  // putInt64(-1) encoded.
  if (*first == '-') return static_cast<uint64_t>(std::strtoll(first, nullptr, 10));
  return std::strtoull(first, nullptr, 10);
}

bool KSJsonHandle::toBytes(unsigned char* out, int& len) const {
  if (getType() != kBytes) return false;
  const std::string base64 = TextAfter(*value_, kBytesPrefixLength);
  // Example: "#byte/AAE=" has 4 Base64 characters, so needed is 3, although the padding means only
  // 2 bytes are decoded; len is left as it was and does not report the 2.
  const int needed = static_cast<int>(base64.size() / 4 * 3);
  if (!out) {
    len = needed;
    return true;
  }
  if (len < needed) return false;
  KSCoder::decode_from_base64(base64, out, len);
  return true;
}

// --- arrays and objects ---------------------------------------------------

int KSJsonHandle::arraySize() const {
  return value_ && value_->isArray() ? static_cast<int>(value_->size()) : 0;
}

bool KSJsonHandle::empty() const { return !value_ || value_->empty(); }

void KSJsonHandle::swap(KSJsonHandle& other) {
  // Both sides need a value, otherwise nothing changes; both trees forget their cached texts
  // because each receives the other's content.
  if (!value_ || !other.value_) return;
  json_wide_cache::ForgetTree(value_);
  json_wide_cache::ForgetTree(other.value_);
  value_->swap(*other.value_);
}

void KSJsonHandle::clear() {
  // Scalars are left as they are; containers are emptied but keep their array or object type.
  if (!value_ || !(value_->isArray() || value_->isObject())) return;
  json_wide_cache::ForgetTree(value_);
  value_->clear();
}

void KSJsonHandle::resize(int n) {
  // Example: resize(3) on a null value gives [null, null, null]; an object or a scalar is left
  // unchanged.
  if (!value_ || n < 0 || !(value_->isNull() || value_->isArray())) return;
  json_wide_cache::ForgetTree(value_);
  value_->resize(static_cast<Json::ArrayIndex>(n));
}

KSJsonHandle KSJsonHandle::operator[](int index) {
  if (!value_ || index < 0 || !(value_->isNull() || value_->isArray())) return KSJsonHandle();
  return Guarded([&] { return KSJsonHandle(&(*value_)[static_cast<Json::ArrayIndex>(index)]); }, KSJsonHandle());
}

KSJsonHandle KSJsonHandle::append(const KSJsonHandle& item) {
  if (!value_ || !(value_->isNull() || value_->isArray())) return KSJsonHandle();
  // Copy first: the item may lie inside this array.
  Json::Value copy = item.value_ ? *item.value_ : Json::Value();
  return Guarded([&] { return KSJsonHandle(&value_->append(std::move(copy))); }, KSJsonHandle());
}

KSJsonHandle KSJsonHandle::operator[](const char* key) {
  if (!value_ || !(value_->isNull() || value_->isObject())) return KSJsonHandle();
  const char* name = key ? key : "";
  return Guarded([&] { return KSJsonHandle(&(*value_)[name]); }, KSJsonHandle());
}

KSJsonHandle KSJsonHandle::operator[](const wchar_t* key) {
  // CP_ACP, not UTF-8: callers pass names in the system's code page.
  const std::string name = KSCodeConvert::KS_WideChar2MultiByte(key, 0);
  return (*this)[name.c_str()];
}

KSJsonObject KSJsonHandle::remove(const char* key) {
  KSJsonObject removed;
  const char* name = key ? key : "";
  // isMember is checked first so that &(*value_)[name] finds the existing member and never adds
  // one; its cached texts are forgotten before removeMember moves it into removed.
  if (value_ && value_->isObject() && value_->isMember(name)) {
    json_wide_cache::ForgetTree(&(*value_)[name]);
    value_->removeMember(name, removed.value_);
  }
  return removed;
}

bool KSJsonHandle::hasKey(const char* key) const {
  return value_ && value_->isObject() && value_->isMember(key ? key : "");
}

std::vector<std::string> KSJsonHandle::memberNames() const {
  if (!value_ || !value_->isObject()) return {};
  return value_->getMemberNames();
}

}  // namespace base
}  // namespace ks
