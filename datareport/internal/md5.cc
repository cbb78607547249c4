/*
 * Formats the MD5 digest of a byte range as lower-case hex.
 */
#include "datareport/internal/md5.h"

namespace kpg {

std::string Md5Hex(const void* data, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  Md5 md5;
  md5.Update(data, size);
  uint8_t digest[16];
  md5.Final(digest);
  std::string hex(32, '0');
  for (int i = 0; i < 16; ++i) {
    // Each byte yields two digits, high nibble first: 0x3a becomes "3a".
    hex[i * 2] = kHex[digest[i] >> 4];
    hex[i * 2 + 1] = kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace kpg
