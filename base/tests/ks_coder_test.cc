// KSCoder's text encodings: hex, Base64, URL, UTF-8, "\u" escapes, the
// hash key and GUID text. MD5, Triple-DES and inflating have their own
// files.
#include "base/ks_coder.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <set>

namespace ks {
namespace base {
namespace {

// ---- hex ----

TEST(HexTest, BytesToHex) {
  EXPECT_EQ("00abff", KSCoder::bytes_to_hex("\x00\xab\xff", 3));
  EXPECT_EQ("", KSCoder::bytes_to_hex("abc", 0));
  EXPECT_EQ("", KSCoder::bytes_to_hex("abc", -1));
  EXPECT_EQ("", KSCoder::bytes_to_hex(nullptr, 3));
}

TEST(HexTest, HexToBytes) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"00ABff", std::string("\x00\xab\xff", 3)},
      {"abc", "\xab"},  // an odd last character is ignored
      {"", ""},
      {"a", ""},
      // Not validated: each character goes through the digit arithmetic.
      {"zz", "\x53"},          // 'z' -> 35; 16 * 35 + 35 = 595 -> 0x53
      {"G0", std::string(1, '\0')},  // 'G' -> 16; 256 -> 0x00
      {"\xff\xff", "\xbf"},    // signed byte -1 -> -49; -833 -> 0xbf
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, KSCoder::hex_to_bytes(c.in)) << c.in;
  EXPECT_EQ("", KSCoder::hex_to_bytes(nullptr));
}

// ---- Base64 ----

TEST(Base64Test, Rfc4648Vectors) {
  struct Case {
    std::string plain;
    std::string encoded;
  } cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.encoded, KSCoder::encode_to_base64(c.plain)) << c.plain;
    EXPECT_EQ(c.plain, KSCoder::decode_from_base64(c.encoded)) << c.encoded;
    unsigned char buf[16];
    EXPECT_EQ(static_cast<int>(c.plain.size()), KSCoder::decode_from_base64(c.encoded, buf, sizeof(buf)))
        << c.encoded;
    EXPECT_EQ(c.plain, std::string(reinterpret_cast<char*>(buf), c.plain.size()));
  }
}

TEST(Base64Test, AllByteValuesRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (size_t len : {254u, 255u, 256u}) {
    const std::string plain = all.substr(0, len);
    const std::string encoded = KSCoder::encode_to_base64(plain);
    EXPECT_EQ((len + 2) / 3 * 4, encoded.size());
    EXPECT_EQ(std::string::npos, encoded.find_first_not_of(
                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="));
    EXPECT_EQ(plain, KSCoder::decode_from_base64(encoded));
  }
}

TEST(Base64Test, LenientDecoding) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"YW Jj\r\n", "abc"},             // whitespace inside is skipped
      {"YWJj\tZGVm\n", "abcdef"},
      {"Zm9v!!Ym*Fy", "foobar"},        // so are foreign characters
      {"Zm9vYg", "foob"},               // unpadded: no left-over byte
      {"Zm9vYmE", "fooba"},
      {"Zm9vY", "foo"},                 // one left-over character: 6 bits, no byte
      {"Zm9v=", "foo"},                 // a stray "=" costs no byte
      {"====", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, KSCoder::decode_from_base64(c.in)) << c.in;
}

TEST(Base64Test, BufferFormNeverWritesPastItsSize) {
  unsigned char buf[8];
  const auto fill = [&] { memset(buf, 0xEE, sizeof(buf)); };
  const auto untouched = [&] {
    for (unsigned char b : buf) {
      if (b != 0xEE) return false;
    }
    return true;
  };

  fill();
  EXPECT_EQ(1, KSCoder::decode_from_base64("YQ==", buf, 3));
  EXPECT_EQ('a', buf[0]);
  EXPECT_EQ(0xEE, buf[1]);

  fill();
  EXPECT_EQ(0, KSCoder::decode_from_base64("YWJj", nullptr, 3));
  EXPECT_EQ(0, KSCoder::decode_from_base64("YWJj", buf, 2));  // below (4 / 4) * 3
  EXPECT_EQ(0, KSCoder::decode_from_base64("YWJj", buf, -1));
  // 7 characters pass the (7 / 4) * 3 = 3 size check but decode to 5 bytes.
  EXPECT_EQ(0, KSCoder::decode_from_base64("Zm9vYmE", buf, 3));
  EXPECT_EQ(0, KSCoder::decode_from_base64("Zm9vYmE", buf, 4));
  EXPECT_TRUE(untouched());
  EXPECT_EQ(5, KSCoder::decode_from_base64("Zm9vYmE", buf, 5));
  EXPECT_EQ("fooba", std::string(reinterpret_cast<char*>(buf), 5));
  EXPECT_EQ(0xEE, buf[5]);
}

TEST(Base64Test, WideForms) {
  // Reference: Python's base64.b64encode("ab\u4e2d".encode("utf-16-le")).
  EXPECT_EQ(L"YQBiAC1O", KSCoder::encode_to_base64W(L"ab\u4e2d"));
  EXPECT_EQ(L"ab\u4e2d", KSCoder::decode_from_base64W(L"YQBiAC1O"));
  EXPECT_EQ(L"", KSCoder::encode_to_base64W(L""));
  // Decoding stops at the first zero code unit.
  EXPECT_EQ(L"a", KSCoder::decode_from_base64W(L"YQAAAGIA"));
  // U+0141 must not pass for "A" (its low byte): it is skipped.
  EXPECT_EQ(L"ab\u4e2d", KSCoder::decode_from_base64W(L"YQBi\u0141AC1O"));
  // An odd trailing byte is not a code unit.
  EXPECT_EQ(L"a", KSCoder::decode_from_base64W(L"YQBi"));
}

// ---- URL ----

TEST(URLEncodeTest, Cases) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a b.c-d", "a%20b.c%2Dd"},
      {"AZaz09.", "AZaz09."},
      {"-_~+/%", "%2D%5F%7E%2B%2F%25"},
      {"\xe4\xb8\xad", "%E4%B8%AD"},
      {"", ""},
      {std::string("a\0b", 3), "a%00b"},  // the std::string form encodes every byte
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, KSCoder::URLEncode(c.in)) << c.in;
  EXPECT_EQ("a%20b", KSCoder::URLEncode("a b"));
  EXPECT_EQ("", KSCoder::URLEncode(static_cast<const char*>(nullptr)));
}

TEST(URLEncodeTest, WideFormsEncodeUtf8) {
  EXPECT_EQ("%E4%B8%AD%20x", KSCoder::URLEncode(std::wstring(L"\u4e2d x")));
  EXPECT_EQ(L"%E4%B8%AD%20x", KSCoder::URLEncode(L"\u4e2d x"));
  EXPECT_EQ(L"%F0%9F%98%80", KSCoder::URLEncode(L"\U0001F600"));
  EXPECT_EQ(L"", KSCoder::URLEncode(static_cast<const wchar_t*>(nullptr)));
  EXPECT_EQ(L"", KSCoder::URLEncode(L""));
}

TEST(URLDecodeTest, Cases) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"%4a%4A%zz%4", "JJ%zz%4"},  // invalid and short escapes are copied
      {"a+b%20c", "a+b c"},        // "+" stays "+"
      {"%41%", "A%"},
      {"x%00y", "x"},              // an encoded zero ends the text
      {"", ""},
      {"%e4%b8%ad", "\xe4\xb8\xad"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, KSCoder::URLDecode(c.in)) << c.in;
  EXPECT_EQ("ab", KSCoder::URLDecode(std::string("ab\0%41", 6)));  // input ends at its zero
}

TEST(URLDecodeTest, UndoesURLEncodeForEveryNonZeroByte) {
  std::string all;
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(all, KSCoder::URLDecode(KSCoder::URLEncode(all)));
}

// ---- UTF-8 ----

TEST(Utf8Test, RoundTripsAllPlanes) {
  const std::wstring text = L"a\u00e9\u4e2d\U0001F600z";
  const std::string utf8 = KSCoder::WStringToUtf8(text);
  EXPECT_EQ("a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z", utf8);
  EXPECT_EQ(text, KSCoder::Utf8ToWString(utf8));
}

TEST(Utf8Test, EmptyAndEmbeddedZero) {
  EXPECT_EQ("", KSCoder::WStringToUtf8(L""));
  EXPECT_EQ(L"", KSCoder::Utf8ToWString(""));
  EXPECT_EQ("ab", KSCoder::WStringToUtf8(std::wstring(L"ab\0cd", 5)));
  EXPECT_EQ(L"ab", KSCoder::Utf8ToWString(std::string("ab\0cd", 5)));
}

// ---- "\u" escapes ----

struct EscapeCase {
  const char* in;  // ASCII; run through both forms
  std::wstring out;
};

const EscapeCase kEscapeCases[] = {
    {"\\u4e2d\\u6587", L"\u4e2d\u6587"},
    {"\\u0041z", L"Az"},             // the first non-digit ends the escape
    {"\\u00410", L"A0"},             // at most four digits
    {"\\uFFFF", L"\uFFFF"},
    {"\\ud83d\\ude00", L"\U0001F600"},  // two units: a surrogate pair
    {"x\\u41", L"xA"},               // short escape at the end
    {"\\u004\\u0042", L"\u0004B"},   // short escape ended by the next one
    {"\\u0000x", L"x"},              // a zero value adds nothing
    {"\\uzz", L"zz"},                // nor does "\u" without digits
    {"\\u4e2u", L"\u04e2u"},         // "u" ends an escape like any other letter
    {"a\\nb\\", L"a\\nb\\"},         // other backslashes are kept
    {"plain", L"plain"},
    {"", L""},
};

TEST(UnicodeDecodeTest, WideAndNarrowForms) {
  for (const EscapeCase& c : kEscapeCases) {
    const std::wstring wide_in(c.in, c.in + strlen(c.in));
    std::wstring out = L"old content";
    KSCoder::UnicodeDecode(out, wide_in.c_str(), static_cast<unsigned int>(wide_in.size()));
    EXPECT_EQ(c.out, out) << c.in;
    out = L"old content";
    KSCoder::UnicodeDecode(out, c.in, static_cast<unsigned int>(strlen(c.in)));
    EXPECT_EQ(c.out, out) << c.in;
  }
}

TEST(UnicodeDecodeTest, LengthAndUnusualUnits) {
  std::wstring out;
  KSCoder::UnicodeDecode(out, "\\u4e2dzz", 4);  // only len units are read
  EXPECT_EQ(L"N", out);                        // "\u4e" -> U+004E
  KSCoder::UnicodeDecode(out, "caf\xe9", 4);   // bytes widen as unsigned
  EXPECT_EQ(L"caf\u00e9", out);
  KSCoder::UnicodeDecode(out, L"\\u\uff10\u4e2d", 4);  // a full-width digit is no digit
  EXPECT_EQ(L"\uff10\u4e2d", out);
  KSCoder::UnicodeDecode(out, static_cast<const char*>(nullptr), 4);
  EXPECT_EQ(L"", out);
}

// ---- hash key and GUID ----

TEST(GetHashKeyTest, Cases) {
  const auto hash = [](const char* s) {
    return KSCoder::GetHashKey(reinterpret_cast<const unsigned char*>(s), static_cast<unsigned int>(strlen(s)));
  };
  EXPECT_EQ(0u, hash(""));
  EXPECT_EQ(0x61u, hash("a"));
  EXPECT_EQ((0x61u * 16777619u) ^ 0x62u, hash("ab"));
  EXPECT_EQ(0x610098d1u, hash("ab"));
  EXPECT_EQ(0x8f07c6b4u, hash("Kestro"));
  EXPECT_EQ(0u, KSCoder::GetHashKey(nullptr, 5));
}

TEST(GetGUIDTest, Format) {
  std::set<std::wstring> seen;
  for (int i = 0; i < 3; ++i) {
    const std::wstring guid = KSCoder::GetGUID();
    ASSERT_EQ(36u, guid.size()) << guid.c_str();
    for (size_t p = 0; p < guid.size(); ++p) {
      if (p == 8 || p == 13 || p == 18 || p == 23) {
        EXPECT_EQ(L'-', guid[p]);
      } else {
        EXPECT_TRUE(iswxdigit(guid[p]) && !iswlower(guid[p])) << guid.c_str();
      }
    }
    seen.insert(guid);
  }
  EXPECT_EQ(3u, seen.size());
}

}  // namespace
}  // namespace base
}  // namespace ks
