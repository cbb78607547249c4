// KSJsonHandle / KSJsonObject: the "#i64/" and "#byte/" conventions, wide
// text, handle semantics, reading and writing text, and misuse that must
// stay harmless.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/ks_code_convert.h"
#include "base/ks_json_object.h"
#include "base/ks_string_arg.h"

namespace ks {
namespace base {
namespace {

// Serializes through a KSStringArgRefA that writes into a local std::string; a failed jsonWrite is
// recorded in the calling test, and whatever text was produced is still returned.
std::string Write(const KSJsonObject& object) {
  std::string text;
  KSStringArgRefA out(text);
  EXPECT_TRUE(object.jsonWrite(&out));
  return text;
}

// Returns the parsed object by value; a refused text is reported together with the text itself.
KSJsonObject Parsed(const char* text) {
  KSJsonObject object;
  EXPECT_TRUE(object.jsonParse(text)) << text;
  return object;
}

TEST(KSJsonTest, Int64TravelsAsPrefixedDecimal) {
  KSJsonObject v;
  ASSERT_TRUE(v.putInt64(-5));
  // The 64-bit value is stored as a string with a "#i64/" prefix, yet getType reports kInt64 and
  // isString is false.
  EXPECT_STREQ("#i64/-5", v.toStringA());
  EXPECT_EQ(KSJsonHandle::kInt64, v.getType());
  EXPECT_TRUE(v.isInt64());
  EXPECT_FALSE(v.isString());
  EXPECT_EQ(-5, v.toInt64());

  v.putUInt64(UINT64_MAX);
  EXPECT_STREQ("#i64/18446744073709551615", v.toStringA());
  EXPECT_EQ(UINT64_MAX, v.toUInt64());
  v.putInt64(INT64_MIN);
  EXPECT_EQ(INT64_MIN, v.toInt64());
  // Read as unsigned, INT64_MIN gives its two's-complement pattern, 9223372036854775808.
  EXPECT_EQ(static_cast<uint64_t>(INT64_MIN), v.toUInt64());

  // The prefix is recognised in any letter case.
  KSJsonObject upper("#I64/7");
  EXPECT_EQ(KSJsonHandle::kInt64, upper.getType());
  EXPECT_EQ(7, upper.toInt64());
  // Anything else reads as 0.
  EXPECT_EQ(0, KSJsonObject("7").toInt64());
  EXPECT_EQ(0, KSJsonObject(7).toInt64());
}

TEST(KSJsonTest, BytesTravelAsPrefixedBase64) {
  KSJsonObject v;
  ASSERT_TRUE(v.putBytes("abc", 3));
  // "abc" in Base64 is "YWJj", stored after the "#byte/" prefix.
  EXPECT_STREQ("#byte/YWJj", v.toStringA());
  EXPECT_TRUE(v.isBytes());
  EXPECT_FALSE(v.isString());

  int len = -1;
  // A null buffer only asks for the size: len comes back as 3 and the call still succeeds.
  ASSERT_TRUE(v.toBytes(nullptr, len));
  EXPECT_EQ(3, len);
  unsigned char out[3] = {};
  len = 3;
  ASSERT_TRUE(v.getBytes(out, len));
  EXPECT_EQ(0, std::memcmp(out, "abc", 3));
  EXPECT_EQ(3, len);
  len = 2;
  // A buffer of 2 is too small for the 3 stored bytes, so the call fails.
  EXPECT_FALSE(v.toBytes(out, len));

  // Nothing stored for no bytes.
  EXPECT_FALSE(v.putBytes("abc", 0));
  EXPECT_FALSE(v.putBytes(nullptr, 3));
  EXPECT_FALSE(v.putBytes("abc", -1));
  // The refused puts left the earlier value in place.
  EXPECT_STREQ("#byte/YWJj", v.toStringA());

  KSJsonObject upper("#BYTE/AAEC");
  EXPECT_TRUE(upper.isBytes());
  len = 3;
  unsigned char raw[3] = {9, 9, 9};
  ASSERT_TRUE(upper.toBytes(raw, len));
  EXPECT_EQ(0, raw[0]);
  EXPECT_EQ(2, raw[2]);
  len = 8;
  // Text without the prefix is not bytes, so toBytes fails.
  EXPECT_FALSE(KSJsonObject("abc").toBytes(raw, len));
}

TEST(KSJsonTest, TypesOfPlainValues) {
  struct Case {
    KSJsonObject value;
    KSJsonHandle::JsonType type;
  };
  const Case cases[] = {
      {KSJsonObject(), KSJsonHandle::kNull},
      {KSJsonObject(-1), KSJsonHandle::kInt},
      {KSJsonObject(1u), KSJsonHandle::kUInt},
      {KSJsonObject(0.5), KSJsonHandle::kDouble},
      {KSJsonObject("text"), KSJsonHandle::kString},
      {KSJsonObject(true), KSJsonHandle::kBool},
      {KSJsonObject(KSJsonHandle::kArray), KSJsonHandle::kArray},
      {KSJsonObject(KSJsonHandle::kObject), KSJsonHandle::kObject},
      {KSJsonObject(KSJsonHandle::kBytes), KSJsonHandle::kBytes},
      {KSJsonObject(KSJsonHandle::kInt64), KSJsonHandle::kInt64},
      {KSJsonObject(static_cast<KSJsonHandle::JsonType>(8)), KSJsonHandle::kNull},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type, c.value.getType()) << c.type;
  // Built from kInt64 alone, the value holds no number yet and reads as 0.
  EXPECT_EQ(0, KSJsonObject(KSJsonHandle::kInt64).toInt64());
  EXPECT_EQ(KSJsonHandle::kNull, KSJsonHandle().getType());
}

TEST(KSJsonTest, WideText) {
  KSJsonObject v;
  v.putString(nullptr);
  EXPECT_STREQ("", v.toStringA());
  // putString(nullptr) stores an empty string, so toStringW gives "" and not a null pointer.
  ASSERT_NE(nullptr, v.toStringW());
  EXPECT_STREQ(L"", v.toStringW());

  v.putStringW(L"\u00E9t\u00E9 \u4E2D");
  // Wide text is kept as UTF-8.
  EXPECT_STREQ("\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD", v.toStringA());
  const wchar_t* wide = v.toStringW();
  EXPECT_STREQ(L"\u00E9t\u00E9 \u4E2D", wide);
  EXPECT_EQ(wide, v.toStringW()) << "the copy is kept while the value stays";

  // A change replaces the copy.
  v = "next";
  EXPECT_STREQ(L"next", v.toStringW());

  // Non-string values, and a handle with no value, give null pointers in both forms.
  EXPECT_EQ(nullptr, KSJsonObject(3).toStringA());
  EXPECT_EQ(nullptr, KSJsonObject(3).toStringW());
  EXPECT_EQ(nullptr, KSJsonHandle().toStringW());
}

TEST(KSJsonTest, WideKeysUseTheAnsiCodePage) {
  KSJsonObject doc;
  doc["plain"] = 1;
  EXPECT_EQ(1, doc[L"plain"].toInt());
  // A null wide key becomes the empty key.
  doc[static_cast<const wchar_t*>(nullptr)] = 2;
  EXPECT_EQ(2, doc[""].toInt());

  // "é" stored as UTF-8: a wide key finds it only when the ANSI code page
  // renders it the same way; stored in the ANSI code page, it is found.
  KSJsonObject utf8_doc;
  utf8_doc["\xC3\xA9"] = 3;
  // This holds on either machine: the lookup succeeds only when the ANSI code page is UTF-8.
  EXPECT_EQ(GetACP() == CP_UTF8, utf8_doc[L"\u00E9"].toInt() == 3);
  KSJsonObject acp_doc;
  acp_doc[KSCodeConvert::KS_WideChar2MultiByte(L"\u00E9", 0).c_str()] = 4;
  EXPECT_EQ(4, acp_doc[L"\u00E9"].toInt());
}

TEST(KSJsonTest, HandlesReferToValuesOwnedElsewhere) {
  KSJsonObject doc(KSJsonHandle::kObject);
  // operator[] gives a handle into doc, so two handles on one member are identical, and writes
  // through them reach doc.
  KSJsonHandle a = doc["a"];
  KSJsonHandle same = doc["a"];
  EXPECT_TRUE(a.isEqual(same));
  a = 5;
  EXPECT_EQ(5, doc["a"].toInt());

  // Assigning a handle that has a value deep-copies into it.
  KSJsonObject other(KSJsonHandle::kObject);
  other["x"] = "y";
  a = static_cast<KSJsonHandle>(other);
  EXPECT_TRUE(doc["a"].isObject());
  // The deep copy makes a distinct value, so the later change to other does not reach doc.
  EXPECT_FALSE(a.isEqual(other));
  other["x"] = "changed";
  EXPECT_STREQ("y", doc["a"]["x"].toStringA());

  // A handle without a value takes the other's; with only this one having
  // a value nothing changes.
  KSJsonHandle empty;
  empty = doc["a"];
  EXPECT_TRUE(empty.isEqual(doc["a"]));
  KSJsonHandle target = doc["a"];
  // Assigning a valueless handle to a handle that has a value leaves doc untouched.
  target = KSJsonHandle();
  EXPECT_TRUE(doc["a"].isObject());

  // Deep comparison against identity.
  KSJsonObject copy(doc);
  EXPECT_TRUE(copy == doc);
  // == compares contents deeply; isEqual compares identity.
  EXPECT_FALSE(copy.isEqual(doc));
  copy["a"]["x"] = "z";
  EXPECT_TRUE(copy != doc);
  EXPECT_TRUE(KSJsonObject(1) != KSJsonObject(1u)) << "int and unsigned differ in type";

  EXPECT_TRUE(!KSJsonObject());
  EXPECT_FALSE(!KSJsonObject(0));
  // operator! is false for a handle with no value at all, even though its getType is kNull.
  EXPECT_FALSE(!KSJsonHandle());
}

TEST(KSJsonTest, ArraysAndObjects) {
  KSJsonObject list;
  list[2] = 7;  // null becomes an array, nulls in between
  EXPECT_TRUE(list.isArray());
  EXPECT_EQ(3, list.arraySize());
  EXPECT_TRUE(list[0].isNull());
  KSJsonHandle added = list.append(KSJsonObject("x"));
  EXPECT_STREQ("x", added.toStringA());
  EXPECT_EQ(4, list.arraySize());
  // The appended element is read from the same array; 7 lands at index 4, after "x" at 3.
  list.append(list[2]);  // an element of the array itself
  EXPECT_EQ(7, list[4].toInt());
  list.resize(1);
  EXPECT_EQ(1, list.arraySize());
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.memberNames().empty());

  KSJsonObject doc;
  doc["b"] = 2;
  doc["a"] = 1;
  // Member names come back sorted, not in insertion order: "b" was added first.
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), doc.memberNames());
  EXPECT_EQ(0, doc.arraySize());
  EXPECT_TRUE(doc.hasKey("a"));
  KSJsonObject removed = doc.remove("a");
  EXPECT_EQ(1, removed.toInt());
  EXPECT_FALSE(doc.hasKey("a"));
  // Removing a missing key gives a null value.
  EXPECT_TRUE(doc.remove("missing").isNull());

  KSJsonObject left(1), right("r");
  left.swap(right);
  EXPECT_STREQ("r", left.toStringA());
  EXPECT_EQ(1, right.toInt());
}

TEST(KSJsonTest, MisuseIsHarmless) {
  KSJsonObject number(5);
  // Unlike null (which became an array above), a number does not turn into an object or array:
  // indexing gives invalid handles.
  EXPECT_FALSE(number["key"].isValid());
  EXPECT_FALSE(number[0].isValid());
  EXPECT_FALSE(number.append(KSJsonObject(1)).isValid());
  EXPECT_FALSE(number.hasKey("key"));
  number.clear();
  number.resize(3);
  // clear and resize on a number leave it unchanged.
  EXPECT_EQ(5, number.toInt());

  KSJsonObject list(KSJsonHandle::kArray);
  EXPECT_FALSE(list["key"].isValid());
  EXPECT_FALSE(list[-1].isValid());
  EXPECT_FALSE(list.hasKey("key"));

  // Conversions jsoncpp refuses give 0.
  EXPECT_EQ(0, KSJsonObject("text").toInt());
  EXPECT_EQ(0u, KSJsonObject(-1).toUInt());
  EXPECT_EQ(0.0, KSJsonObject("text").toDouble());
  EXPECT_FALSE(KSJsonObject("text").toBool());
  // A double converts to int by truncation: 3.9 gives 3.
  EXPECT_EQ(3, KSJsonObject(3.9).toInt());

  KSJsonHandle none;
  // A handle with no value refuses writes, gives invalid children, reads 0 and counts as empty.
  EXPECT_FALSE(none.putInt(1));
  EXPECT_FALSE(none["a"].isValid());
  EXPECT_EQ(0, none.toInt());
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(KSJsonObject().getType(), none.remove("a").getType());
}

TEST(KSJsonTest, WritesCompactTextWithAFinalLineFeed) {
  KSJsonObject doc;
  doc["a"] = 1;
  EXPECT_EQ("{\"a\":1}\n", Write(doc));

  KSJsonObject command;
  command["message_id"] = 131073;
  command["content"] = " \"-scmd\" \"g\\1\"";
  // Quotes and backslashes are escaped, and members are written in name order, so "content"
  // precedes "message_id".
  EXPECT_EQ("{\"content\":\" \\\"-scmd\\\" \\\"g\\\\1\\\"\",\"message_id\":131073}\n", Write(command));

  std::wstring wide;
  KSStringArgRefW out(wide);
  ASSERT_TRUE(doc.jsonWrite(&out));
  EXPECT_EQ(L"{\"a\":1}\n", wide);
  // A null sink is refused.
  EXPECT_FALSE(doc.jsonWrite(static_cast<IKSStringArgA*>(nullptr)));
  EXPECT_EQ("null\n", Write(KSJsonObject()));
}

TEST(KSJsonTest, ParsesTextWithComments) {
  // Both comment styles are skipped. 9007199254740993 is 2^53 + 1, which a double cannot hold, yet
  // it survives as "#i64/" text.
  KSJsonObject doc = Parsed("// launch\n{\"n\": 1, /* big */ \"big\": \"#i64/9007199254740993\"}");
  EXPECT_EQ(1, doc["n"].toInt());
  EXPECT_EQ(INT64_C(9007199254740993), doc["big"].toInt64());

  // Only the given range counts.
  const char text[] = "[1,2]garbage";
  KSJsonObject ranged;
  // text + 5 ends right after "[1,2]", so the trailing garbage is never seen.
  EXPECT_TRUE(ranged.jsonParse(text, text + 5));
  EXPECT_EQ(2, ranged.arraySize());

  KSJsonObject wide;
  EXPECT_TRUE(wide.jsonParse(L"{\"k\":\"\u4E2D\"}"));
  EXPECT_STREQ(L"\u4E2D", wide["k"].toStringW());
  EXPECT_EQ(Write(wide), Write(Parsed("{\"k\":\"\\u4e2d\"}")));
}

TEST(KSJsonTest, EmptyOrBrokenTextIsRefused) {
  KSJsonObject doc(7);
  EXPECT_FALSE(doc.jsonParse(""));
  EXPECT_FALSE(doc.jsonParse(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(doc.jsonParse(L""));
  EXPECT_FALSE(doc.jsonParse(static_cast<const wchar_t*>(nullptr)));
  EXPECT_EQ(7, doc.toInt()) << "refused text leaves the value alone";

  for (const char* broken : {"{", "{\"a\":}", "[1,,2]", "\"open", "{\"a\" 1}", "\xFF\xFE"}) {
    KSJsonObject target;
    EXPECT_FALSE(target.jsonParse(broken)) << broken;
  }
}

TEST(KSJsonTest, CopiesAndAssignmentsAreDeep) {
  KSJsonObject original = Parsed("{\"list\":[1,{\"deep\":true}]}");
  KSJsonObject copy(original);
  KSJsonObject assigned;
  assigned = original;
  // An object built from a handle also copies deeply.
  KSJsonObject from_handle(static_cast<KSJsonHandle>(original["list"]));
  original["list"][1]["deep"] = false;
  EXPECT_TRUE(copy["list"][1]["deep"].toBool());
  EXPECT_TRUE(assigned["list"][1]["deep"].toBool());
  EXPECT_TRUE(from_handle[1]["deep"].toBool());

  // Unlike a handle, an object assigned a valueless handle becomes null.
  assigned = KSJsonHandle();
  EXPECT_TRUE(assigned.isNull());
  // Assigning a part of the document to the document itself.
  original = original["list"];
  // The list's two elements arrive intact, so the part is read before the document is replaced.
  EXPECT_EQ(2, original.arraySize());
}

}  // namespace
}  // namespace base
}  // namespace ks
