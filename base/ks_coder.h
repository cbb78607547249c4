// KSCoder: text and byte encodings used by every module of the platform.
//
// Hexadecimal, MD5, Base64, Triple-DES blocks, URL percent-encoding, UTF-8
// conversion, "\u" escapes, inflating, a 32-bit hash key and GUID text.
// Narrow strings are byte strings, wide strings UTF-16. Every function is
// safe on any thread (the Triple-DES key schedule lives on the stack of each
// call). Exported from KSLauncher.exe under these names.
#ifndef KS_BASE_KS_CODER_H_
#define KS_BASE_KS_CODER_H_

#include <string>

#include "base/ks_export.h"

namespace ks {
namespace base {
namespace KSCoder {

// Two lower-case hex digits per byte; len <= 0 gives "".
KS_BASE_API std::string bytes_to_hex(const void* data, int len);
// strlen/2 digit pairs; an odd last character is ignored, characters are
// not validated. Null or shorter than 2 characters gives "".
KS_BASE_API std::string hex_to_bytes(const char* text);

// RFC 1321. false when data or digest16 is null or len is negative.
KS_BASE_API bool get_md5_bytes(void* data, int len, unsigned char* digest16);
// The digest as 32 lower-case hex digits; "" for a null data pointer.
KS_BASE_API std::string encode_to_md5(unsigned char* data, unsigned int len);
KS_BASE_API std::string encode_to_md5(std::string& s);
// Digest of the UTF-16LE bytes, hex digits widened.
KS_BASE_API std::wstring encode_to_md5(std::wstring& s);

// RFC 4648 alphabet with "=" padding and no line breaks.
KS_BASE_API std::string encode_to_base64(const unsigned char* data, unsigned int len);
KS_BASE_API std::string encode_to_base64(const std::string& s);
// Decoding skips every character outside the alphabet (whitespace, "=",
// anything else). A last group of two or three characters gives one or two
// bytes, so text without its "=" padding decodes to the same bytes as the
// padded text. The buffer form returns the number of bytes written, or 0
// (writing nothing) when out is null, out_size is below
// (text length / 4) * 3, or the decoded bytes would not fit.
KS_BASE_API int decode_from_base64(const std::string& text, unsigned char* out, int out_size);
KS_BASE_API std::string decode_from_base64(const std::string& text);
// Base64 of the UTF-16LE bytes, widened.
KS_BASE_API std::wstring encode_to_base64W(const std::wstring& s);
// Decodes the text (units outside ASCII are skipped like other foreign
// characters) and reads the bytes as UTF-16LE up to the first zero unit.
KS_BASE_API std::wstring decode_from_base64W(const std::wstring& text);

// Three-key Triple-DES (EDE) in ECB mode over the zero-filled input rounded
// up to whole blocks: K1 = key24[0..7], K2 = [8..15], K3 = [16..23], parity
// bits ignored. dst must hold that rounded length P; returns P, or 0
// (writing nothing) when src, key24 or dst is null or src and dst overlap.
// There is no padding scheme: a caller of Des3Decode must know the real
// length.
KS_BASE_API int __stdcall Des3Encode(unsigned char* src, unsigned int len, unsigned char* key24,
                                     unsigned char* dst);
KS_BASE_API int __stdcall Des3Decode(unsigned char* src, unsigned int len, unsigned char* key24,
                                     unsigned char* dst);

// Keeps A-Z a-z 0-9 and "."; every other byte becomes %XX (upper case).
// The std::string form encodes every byte of the string, zeros included.
KS_BASE_API std::string URLEncode(const char* text);
KS_BASE_API std::string URLEncode(const std::string& text);
// UTF-8 encodes, then percent-encodes; the result widened back.
KS_BASE_API std::wstring URLEncode(const wchar_t* text);
KS_BASE_API std::string URLEncode(const std::wstring& text);
// Decodes valid %XX escapes, copies everything else; "+" stays "+". The
// result ends at the first zero byte (so %00 ends it).
KS_BASE_API std::string URLDecode(const std::string& text);

// Code page 65001 conversions of the whole string up to its first zero.
KS_BASE_API std::string WStringToUtf8(std::wstring text);
KS_BASE_API std::wstring Utf8ToWString(std::string text);

// Copies len units of text to out (replacing its content), turning "\u"
// and up to four hex digits into one UTF-16 code unit. An escape of value 0
// adds nothing; any other backslash is copied. The narrow form widens each
// byte as unsigned (Latin-1).
KS_BASE_API void UnicodeDecode(std::wstring& out, const char* text, unsigned int len);
KS_BASE_API void UnicodeDecode(std::wstring& out, const wchar_t* text, unsigned int len);

// Inflates zlib data, or raw deflate data when the bytes are not a zlib
// stream. After an error the result is what was produced before it.
KS_BASE_API std::string DeflateDecode(std::string& data);

// h = (h * 16777619) ^ byte from h = 0.
KS_BASE_API unsigned int GetHashKey(const unsigned char* data, unsigned int len);

// A new GUID as 8-4-4-4-12 upper-case hex digits without braces; "" on
// failure.
KS_BASE_API std::wstring GetGUID();

}  // namespace KSCoder
}  // namespace base
}  // namespace ks

#endif  // KS_BASE_KS_CODER_H_
