#include "base/ks_coder.h"

#include <windows.h>
#include <objbase.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/base64.h"
#include "base/des.h"
#include "base/ks_code_convert.h"
#include "base/md5.h"

namespace ks {
namespace base {
namespace KSCoder {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// 0-15 for a hex digit of either case, -1 for anything else (including
// code units above the ASCII range).
int HexDigitValue(unsigned int c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// Widens ASCII text (hex digits, Base64) to a wide string unit by unit.
std::wstring WidenAscii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Md5Hex(const void* data, size_t len) {
  internal::Md5 md5;
  md5.Update(data, len);
  unsigned char digest[internal::Md5::kDigestSize];
  md5.Final(digest);
  return bytes_to_hex(digest, sizeof(digest));
}

int Des3(bool encrypt, const unsigned char* src, unsigned int len, const unsigned char* key24,
         unsigned char* dst) {
  if (src == nullptr || key24 == nullptr || dst == nullptr) return 0;
  const uint64_t padded = (static_cast<uint64_t>(len) + 7) & ~uint64_t{7};
  if (padded > static_cast<uint64_t>(INT_MAX)) return 0;  // not expressible as the result
  // The destination is zero-filled before the source is copied in, so any
  // overlap (not only src == dst) would corrupt the input.
  const uintptr_t s = reinterpret_cast<uintptr_t>(src);
  const uintptr_t d = reinterpret_cast<uintptr_t>(dst);
  if (s == d || (s < d + padded && d < s + len)) return 0;

  std::memcpy(dst, src, len);
  std::memset(dst + len, 0, static_cast<size_t>(padded - len));
  const internal::TripleDes des(key24);
  if (encrypt) {
    des.EncryptBlocks(dst, static_cast<size_t>(padded / 8));
  } else {
    des.DecryptBlocks(dst, static_cast<size_t>(padded / 8));
  }
  return static_cast<int>(padded);
}

// The bytes URLEncode keeps as they are: A-Z a-z 0-9 and ".".
struct UrlSafeTable {
  bool keep[256];
};
constexpr UrlSafeTable MakeUrlSafeTable() {
  UrlSafeTable t{};
  for (int c = 0; c < 256; ++c) {
    t.keep[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
  }
  return t;
}
constexpr UrlSafeTable kUrlSafe = MakeUrlSafeTable();

std::string PercentEncode(const char* data, size_t len) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
  size_t escaped = 0;
  for (size_t i = 0; i < len; ++i) escaped += !kUrlSafe.keep[in[i]];
  std::string out(len + 2 * escaped, '\0');
  char* o = &out[0];
  for (size_t i = 0; i < len; ++i) {
    const unsigned char c = in[i];
    if (kUrlSafe.keep[c]) {
      *o++ = static_cast<char>(c);
    } else {
      o[0] = '%';
      o[1] = kUpperHex[c >> 4];
      o[2] = kUpperHex[c & 15];
      o += 3;
    }
  }
  return out;
}

// "\u" escapes: a backslash, the letter u and up to four hex digits make
// one UTF-16 code unit (so "\u00410" is "A0", not U+0410); the first unit
// that is not a digit ends the escape and is handled as ordinary text.
// An escape whose value is 0 (including "\u" without digits) adds nothing.
// Everything else, a backslash not followed by u included, is copied; a
// narrow unit is widened as an unsigned byte (0xE9 becomes U+00E9).
template <typename Char>
void DecodeUnicodeEscapes(std::wstring& out, const Char* text, unsigned int len) {
  using Unit = std::make_unsigned_t<Char>;
  out.clear();
  if (text == nullptr) return;
  out.reserve(len);
  unsigned int i = 0;
  while (i < len) {
    if (text[i] == Char('\\') && i + 1 < len && text[i + 1] == Char('u')) {
      i += 2;
      unsigned int value = 0;
      for (int digits = 0; digits < 4 && i < len; ++digits, ++i) {
        const int d = HexDigitValue(static_cast<Unit>(text[i]));
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned int>(d);
      }
      if (value != 0) out.push_back(static_cast<wchar_t>(value));
      continue;
    }
    out.push_back(static_cast<wchar_t>(static_cast<Unit>(text[i])));
    ++i;
  }
}

enum class InflateEnd {
  kDone,        // the stream ended, or the input ran out
  kDataError,   // the input is not a valid stream of this format
  kOtherError,  // initialisation failed, a preset dictionary is needed, ...
};

// Inflates all of data (window_bits 15: zlib format, -15: raw deflate),
// appending what it produces to *out, also when it stops at an error.
InflateEnd Inflate(const std::string& data, int window_bits, std::string* out) {
  z_stream zs{};
  if (inflateInit2(&zs, window_bits) != Z_OK) return InflateEnd::kOtherError;
  // The chunk size only affects speed: 3x the input, within sane bounds.
  const size_t chunk = std::clamp<size_t>(data.size() * 3, size_t{4} << 10, size_t{256} << 10);
  std::vector<unsigned char> buffer(chunk);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  InflateEnd end;
  for (;;) {
    zs.next_out = buffer.data();
    zs.avail_out = static_cast<uInt>(chunk);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    out->append(reinterpret_cast<const char*>(buffer.data()), chunk - zs.avail_out);
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR: no progress is possible, the input is used up.
    end = rc == Z_STREAM_END || rc == Z_BUF_ERROR ? InflateEnd::kDone
          : rc == Z_DATA_ERROR                    ? InflateEnd::kDataError
                                                  : InflateEnd::kOtherError;
    break;
  }
  inflateEnd(&zs);
  return end;
}

}  // namespace

std::string bytes_to_hex(const void* data, int len) {
  if (data == nullptr || len <= 0) return std::string();
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  std::string out(static_cast<size_t>(len) * 2, '\0');
  for (int i = 0; i < len; ++i) {
    out[2 * i] = kLowerHex[bytes[i] >> 4];
    out[2 * i + 1] = kLowerHex[bytes[i] & 15];
  }
  return out;
}

std::string hex_to_bytes(const char* text) {
  if (text == nullptr) return std::string();
  const size_t len = std::strlen(text);
  if (len < 2) return std::string();
  // Deliberately unvalidated: every character, hex digit or not, goes
  // through the same arithmetic, as existing callers expect.
  auto digit = [](char c) {
    const int d = static_cast<signed char>(c);
    return d >= 97 ? d - 87 : d >= 65 ? d - 55 : d - 48;
  };
  std::string out(len / 2, '\0');
  for (size_t i = 0; i < len / 2; ++i) {
    out[i] = static_cast<char>((16 * digit(text[2 * i]) + digit(text[2 * i + 1])) & 0xFF);
  }
  return out;
}

bool get_md5_bytes(void* data, int len, unsigned char* digest16) {
  if (data == nullptr || digest16 == nullptr || len < 0) return false;
  internal::Md5 md5;
  md5.Update(data, static_cast<size_t>(len));
  md5.Final(digest16);
  return true;
}

std::string encode_to_md5(unsigned char* data, unsigned int len) {
  if (data == nullptr) return std::string();
  return Md5Hex(data, len);
}

std::string encode_to_md5(std::string& s) { return Md5Hex(s.data(), s.size()); }

std::wstring encode_to_md5(std::wstring& s) {
  // wchar_t is a UTF-16 code unit in little-endian order on Windows.
  return WidenAscii(Md5Hex(s.data(), s.size() * sizeof(wchar_t)));
}

std::string encode_to_base64(const unsigned char* data, unsigned int len) {
  if (data == nullptr || len == 0) return std::string();
  std::string out(internal::Base64EncodedSize(len), '\0');
  internal::Base64Encode(data, len, &out[0]);
  return out;
}

std::string encode_to_base64(const std::string& s) {
  return encode_to_base64(reinterpret_cast<const unsigned char*>(s.data()),
                          static_cast<unsigned int>(s.size()));
}

int decode_from_base64(const std::string& text, unsigned char* out, int out_size) {
  if (out == nullptr || out_size < 0 || static_cast<size_t>(out_size) < text.size() / 4 * 3) {
    return 0;
  }
  // Padded text always fits the size checked above; unpadded text can need
  // up to two bytes more, so it is measured before anything is written.
  if (internal::Base64DecodedMaxSize(text.size()) > static_cast<size_t>(out_size) &&
      internal::Base64DecodedSize(text.data(), text.size()) > static_cast<size_t>(out_size)) {
    return 0;
  }
  return static_cast<int>(internal::Base64Decode(text.data(), text.size(), out));
}

std::string decode_from_base64(const std::string& text) {
  std::string out(internal::Base64DecodedMaxSize(text.size()), '\0');
  if (out.empty()) return out;
  out.resize(internal::Base64Decode(text.data(), text.size(), reinterpret_cast<unsigned char*>(&out[0])));
  return out;
}

std::wstring encode_to_base64W(const std::wstring& s) {
  return WidenAscii(encode_to_base64(reinterpret_cast<const unsigned char*>(s.data()),
                                     static_cast<unsigned int>(s.size() * sizeof(wchar_t))));
}

std::wstring decode_from_base64W(const std::wstring& text) {
  // Units outside ASCII are foreign characters; narrowing them to their low
  // byte could turn them into alphabet characters, so they become a byte
  // the decoder skips.
  std::string narrow(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    narrow[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '\x80';
  }
  const std::string bytes = decode_from_base64(narrow);
  std::wstring out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const wchar_t unit = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit == 0) break;
    out.push_back(unit);
  }
  return out;
}

int __stdcall Des3Encode(unsigned char* src, unsigned int len, unsigned char* key24, unsigned char* dst) {
  return Des3(true, src, len, key24, dst);
}

int __stdcall Des3Decode(unsigned char* src, unsigned int len, unsigned char* key24, unsigned char* dst) {
  return Des3(false, src, len, key24, dst);
}

std::string URLEncode(const char* text) {
  if (text == nullptr) return std::string();
  return PercentEncode(text, std::strlen(text));
}

std::string URLEncode(const std::string& text) { return PercentEncode(text.data(), text.size()); }

std::wstring URLEncode(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return std::wstring();
  return Utf8ToWString(URLEncode(WStringToUtf8(text)));
}

std::string URLEncode(const std::wstring& text) { return URLEncode(WStringToUtf8(text)); }

std::string URLDecode(const std::string& text) {
  // Only the part before the first zero byte is decoded.
  const char* in = text.c_str();
  const size_t len = std::strlen(in);
  std::string out(len, '\0');  // decoding never lengthens the text
  char* o = &out[0];
  for (size_t i = 0; i < len;) {
    if (in[i] == '%' && len - i >= 3) {
      const int hi = HexDigitValue(static_cast<unsigned char>(in[i + 1]));
      const int lo = HexDigitValue(static_cast<unsigned char>(in[i + 2]));
      if (hi >= 0 && lo >= 0) {
        // An encoded zero byte ends the text.
        if (hi == 0 && lo == 0) break;
        *o++ = static_cast<char>(hi * 16 + lo);
        i += 3;
        continue;
      }
    }
    *o++ = in[i++];
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

// Up to the first zero unit or byte, as the C strings they become.
std::string WStringToUtf8(std::wstring text) {
  return KSCodeConvert::KS_WideChar2MultiByte(text.c_str(), CP_UTF8);
}

std::wstring Utf8ToWString(std::string text) {
  return KSCodeConvert::KS_MultiByte2WideChar(text.c_str(), CP_UTF8);
}

void UnicodeDecode(std::wstring& out, const char* text, unsigned int len) {
  DecodeUnicodeEscapes(out, text, len);
}

void UnicodeDecode(std::wstring& out, const wchar_t* text, unsigned int len) {
  DecodeUnicodeEscapes(out, text, len);
}

std::string DeflateDecode(std::string& data) {
  std::string zlib_out;
  if (Inflate(data, 15, &zlib_out) != InflateEnd::kDataError) return zlib_out;
  // Not a zlib stream: try the same bytes as raw deflate data. A zlib
  // stream that breaks after producing output keeps that partial output,
  // unless the bytes decode cleanly as raw deflate after all.
  std::string raw_out;
  if (Inflate(data, -15, &raw_out) == InflateEnd::kDone || zlib_out.empty()) return raw_out;
  return zlib_out;
}

unsigned int GetHashKey(const unsigned char* data, unsigned int len) {
  if (data == nullptr) return 0;
  uint32_t h = 0;
  for (unsigned int i = 0; i < len; ++i) h = (h * 16777619u) ^ data[i];
  return h;
}

std::wstring GetGUID() {
  GUID guid;
  if (FAILED(CoCreateGuid(&guid))) return std::wstring();
  wchar_t text[64];
  const int n = StringFromGUID2(guid, text, 64);  // "{...}" and its terminator
  if (n != 39) return std::wstring();
  return std::wstring(text + 1, 36);
}

}  // namespace KSCoder
}  // namespace base
}  // namespace ks
