// How raw hardware data becomes the text pieces of the machine identifiers.
// Plain functions over plain data; the sources are in hardware_sources.h.
#ifndef DATAREPORT_INTERNAL_HARDWARE_PIECES_H_
#define DATAREPORT_INTERNAL_HARDWARE_PIECES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "datareport/internal/hardware_sources.h"

namespace kpg {

// "%.4x%.8x" of the low 16 bits of EAX and of EDX: 12 lower-case digits.
std::string ProcessorPiece(uint32_t eax, uint32_t edx);

// "%02d%02X%02X%02X%02X%02X%02X" per adapter: number % 100, six bytes.
std::string NetbiosAdapterText(const std::vector<AdapterAddress>& adapters);
// "%02d" of index % 100, then "%02X" of each address byte (at most 8).
std::string IpHelperAdapterText(const std::vector<AdapterAddress>& adapters);

// Keeps "0"-"9" and "A"-"Z", upper-cases "a"-"z", drops everything else.
std::string NormalizeWmiValue(const std::wstring& value);
// Each object's normalised values concatenated; empty texts dropped; the
// rest sorted by bytes and concatenated, so enumeration order is irrelevant.
std::string WmiListText(const std::vector<std::vector<std::wstring>>& objects);

// True when a PNPDeviceID begins with "PCI" in any case.
bool IsPciDeviceId(const std::wstring& pnp_device_id);
// "\\.\" + the id with "\" turned into "#" + the NDIS interface class GUID.
std::wstring NdisDevicePath(const std::wstring& pnp_device_id);
// The bytes as upper-case hex.
std::string UpperHex(const std::string& bytes);
// The texts sorted by bytes and concatenated.
std::string SortedConcat(std::vector<std::string> texts);

// True when an IDENTIFY answer has a model field that is not all blanks.
bool IdentifyHasModel(const std::string& identify);
// The disk piece: serial then model field of each answer, trailing spaces
// cut, collected up to 1024 bytes, then reversed with every space removed.
std::string DiskPieceFromIdentify(const std::vector<std::string>& answers);

// The first qualifying firmware text in a 0xFFFF-byte area (see the .cc);
// empty when none qualifies or the area is too short.
std::string FirmwareTextFromArea(const std::string& area);

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_HARDWARE_PIECES_H_
