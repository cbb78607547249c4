/*
 * Implements KSJsonObject, which creates its own Json::Value in every constructor and deletes it
 * in the destructor, so value_ is never null for an object and the writers dereference it without
 * a check. Copying and assignment reuse KSJsonHandle's deep copy. Text passes through jsoncpp's
 * FastWriter and Reader, with UTF-16 converted to and from UTF-8 around them. Each path that
 * replaces or frees the value first calls ForgetTree, so no cached wide text outlives it.
 */
#include "base/ks_json_object.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstring>
#include <cwchar>
#include <utility>

#include "base/json_wide_cache.h"
#include "base/ks_coder.h"

namespace ks {
namespace base {

namespace {

// A number outside the listed types, such as 8 or 9, falls to the default and yields null.
Json::Value EmptyValueOf(KSJsonHandle::JsonType type) {
  switch (type) {
    case KSJsonHandle::kInt:
      return Json::Value(Json::intValue);
    case KSJsonHandle::kUInt:
      return Json::Value(Json::uintValue);
    case KSJsonHandle::kDouble:
      return Json::Value(Json::realValue);
    case KSJsonHandle::kString:
      return Json::Value(Json::stringValue);
    case KSJsonHandle::kBool:
      return Json::Value(Json::booleanValue);
    case KSJsonHandle::kArray:
      return Json::Value(Json::arrayValue);
    case KSJsonHandle::kObject:
      return Json::Value(Json::objectValue);
    // The two string conventions start empty of their own kind, so the
    // object reports the type it was made with.
    case KSJsonHandle::kBytes:
      return Json::Value("#byte/");
    case KSJsonHandle::kInt64:
      return Json::Value("#i64/0");
    default:
      return Json::Value();
  }
}

// The reader and the fast writer are what this format has always been read
// and written with; jsoncpp marks both deprecated in favour of builders
// that write slightly different text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string WriteCompact(const Json::Value& value) {
  Json::FastWriter writer;
  return writer.write(value);
}

bool Parse(const char* begin, const char* end, Json::Value* value) {
  Json::Reader reader;
  return reader.parse(begin, end, *value);
}
#pragma GCC diagnostic pop

}  // namespace

KSJsonObject::KSJsonObject(JsonType type) : KSJsonHandle(new Json::Value(EmptyValueOf(type))) {}
KSJsonObject::KSJsonObject(bool v) : KSJsonHandle(new Json::Value(v)) {}
KSJsonObject::KSJsonObject(int v) : KSJsonHandle(new Json::Value(v)) {}
KSJsonObject::KSJsonObject(unsigned int v) : KSJsonHandle(new Json::Value(v)) {}
KSJsonObject::KSJsonObject(double v) : KSJsonHandle(new Json::Value(v)) {}
KSJsonObject::KSJsonObject(const char* utf8) : KSJsonHandle(new Json::Value(utf8 ? utf8 : "")) {}

KSJsonObject::KSJsonObject(const char* begin, const char* end)
    : KSJsonHandle(new Json::Value(begin && end > begin ? std::string(begin, end) : std::string())) {}

KSJsonObject::KSJsonObject(const KSJsonObject& other)
    : KSJsonHandle(new Json::Value(other.value_ ? *other.value_ : Json::Value())) {}

// The value starts null and is never missing, so KSJsonHandle::operator= deep-copies; a source
// without a value leaves it null.
KSJsonObject::KSJsonObject(const KSJsonHandle& other) : KSJsonHandle(new Json::Value()) {
  KSJsonHandle::operator=(other);
}

KSJsonObject::~KSJsonObject() {
  json_wide_cache::ForgetTree(value_);
  delete value_;
}

KSJsonObject& KSJsonObject::operator=(const KSJsonObject& other) {
  // Goes through the handle overload so both forms share its handling of a source without a value.
  return *this = static_cast<const KSJsonHandle&>(other);
}

KSJsonObject& KSJsonObject::operator=(const KSJsonHandle& other) {
  if (other.isValid()) {
    KSJsonHandle::operator=(other);
  } else {
    // KSJsonHandle::operator= does nothing when the source has no value, so this branch resets the
    // content to null itself.
    json_wide_cache::ForgetTree(value_);
    *value_ = Json::Value();
  }
  return *this;
}

bool KSJsonObject::jsonWrite(IKSStringArgA* out) const {
  if (!out) return false;
  // FastWriter's text ends in a line feed, and that line feed is passed on to out.
  const std::string text = WriteCompact(*value_);
  out->assign(text.c_str(), -1);
  return true;
}

bool KSJsonObject::jsonWrite(IKSStringArgW* out) const {
  if (!out) return false;
  const std::wstring text = KSCoder::Utf8ToWString(WriteCompact(*value_));
  out->assign(text.c_str(), -1);
  return true;
}

bool KSJsonObject::jsonParse(const char* begin, const char* end) {
  // Null, empty or reversed ranges are rejected before ForgetTree, so a false here leaves both the
  // value and its cached texts untouched.
  if (!begin || *begin == '\0' || (end && end <= begin)) return false;
  if (!end) end = begin + std::strlen(begin);
  json_wide_cache::ForgetTree(value_);
  return Parse(begin, end, value_);
}

bool KSJsonObject::jsonParse(const wchar_t* begin, const wchar_t* end) {
  if (!begin || *begin == L'\0' || (end && end <= begin)) return false;
  // WStringToUtf8 stops at the first zero unit, so an embedded L'\0' inside [begin, end) cuts the
  // text; an empty result then fails the narrow form's checks.
  std::wstring text = end ? std::wstring(begin, end) : std::wstring(begin);
  const std::string utf8 = KSCoder::WStringToUtf8(std::move(text));
  return jsonParse(utf8.data(), utf8.data() + utf8.size());
}

}  // namespace base
}  // namespace ks
