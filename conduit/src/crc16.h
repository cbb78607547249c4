// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, MSB first,
// no reflection, no final XOR. Check value over "123456789" is 0x29B1.
#ifndef CONDUIT_SRC_CRC16_H_
#define CONDUIT_SRC_CRC16_H_

#include <stddef.h>
#include <stdint.h>

namespace conduit {

const uint16_t kCrc16Initial = 0xFFFF;

// Continues `crc` over `len` bytes; start with kCrc16Initial.
uint16_t Crc16CcittFalse(const void* data, size_t len, uint16_t crc = kCrc16Initial);

}  // namespace conduit

#endif  // CONDUIT_SRC_CRC16_H_
