/*
 * Turns raw hardware readings into the text pieces of machine identifiers: processor signature
 * digits, adapter address hex, normalised WMI values, a disk string from ATA IDENTIFY answers and
 * a printable firmware text. Every function works only on its arguments, so the same input gives
 * the same text, and WMI lists are sorted before joining so their order does not matter.
 */
#include "datareport/internal/hardware_pieces.h"

#include <stdio.h>

#include <algorithm>

namespace kpg {

namespace {

// Offsets and sizes inside a 512-byte ATA IDENTIFY answer.
constexpr size_t kSerialOffset = 20;  // words 10-19
constexpr size_t kSerialSize = 20;
constexpr size_t kModelOffset = 54;  // words 27-46
constexpr size_t kModelSize = 40;
// Bound on the serial and model bytes DiskPieceFromIdentify collects before reversing them.
constexpr size_t kDiskCollectionLimit = 1024;

// A field of an answer (shorter answers give what they have), with
// trailing spaces cut.
std::string IdentifyField(const std::string& identify, size_t offset, size_t size) {
  // An answer ending at or before the offset gives an empty field; otherwise substr keeps whatever
  // part of the size bytes exists.
  if (identify.size() <= offset) return std::string();
  std::string field = identify.substr(offset, size);
  const size_t end = field.find_last_not_of(' ');
  // An all-blank field has no non-space character, so npos empties it; "AB  " keeps 2 bytes.
  field.resize(end == std::string::npos ? 0 : end + 1);
  return field;
}

// A firmware candidate: where it starts and which characters (1-based
// positions) must equal `mark`.
struct FirmwareCandidate {
  size_t offset;
  char mark;
  size_t first_position;
  size_t second_position;
};

// In the order they are tried: a date such as 12/31/99, a date or part
// number such as 12-34-5678, version texts with "." at 8 and 12.
constexpr FirmwareCandidate kFirmwareCandidates[] = {
    {0xEC71, '/', 3, 6}, {0xF478, '-', 3, 8}, {0x6577, '.', 8, 12}, {0x7196, '.', 8, 12}, {0x7550, '.', 8, 12},
};
constexpr size_t kFirmwareTextLimit = 127;

}  // namespace

std::string ProcessorPiece(uint32_t eax, uint32_t edx) {
  char text[16];
  // Only the low 16 bits of EAX are used; eax 0x000306A9 and edx 0xBFEBFBFF give "06a9bfebfbff".
  snprintf(text, sizeof(text), "%.4x%.8x", static_cast<unsigned>(eax & 0xFFFF), static_cast<unsigned>(edx));
  return text;
}

std::string NetbiosAdapterText(const std::vector<AdapterAddress>& adapters) {
  std::string text;
  for (const AdapterAddress& adapter : adapters) {
    unsigned char b[6] = {};
    // A shorter address is padded with zero bytes up to six, a longer one is cut to six.
    std::copy_n(adapter.address.begin(), std::min<size_t>(6, adapter.address.size()), b);
    char piece[16];
    // The % 100 keeps the number at two digits, so each adapter adds exactly 14 characters.
    snprintf(piece, sizeof(piece), "%02u%02X%02X%02X%02X%02X%02X", adapter.number % 100, b[0], b[1], b[2], b[3],
             b[4], b[5]);
    text += piece;
  }
  return text;
}

std::string IpHelperAdapterText(const std::vector<AdapterAddress>& adapters) {
  std::string text;
  for (const AdapterAddress& adapter : adapters) {
    char index[8];
    snprintf(index, sizeof(index), "%02u", adapter.number % 100);
    text += index;
    text += UpperHex(adapter.address.substr(0, 8));
  }
  return text;
}

std::string NormalizeWmiValue(const std::wstring& value) {
  std::string text;
  for (wchar_t c : value) {
    // Non-ASCII letters are dropped too, so "Ab-1" becomes "AB1".
    if ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z')) {
      text.push_back(static_cast<char>(c));
    } else if (c >= L'a' && c <= L'z') {
      text.push_back(static_cast<char>(c - L'a' + 'A'));
    }
  }
  return text;
}

std::string WmiListText(const std::vector<std::vector<std::wstring>>& objects) {
  std::vector<std::string> texts;
  for (const auto& values : objects) {
    std::string text;
    for (const std::wstring& value : values) text += NormalizeWmiValue(value);
    if (!text.empty()) texts.push_back(std::move(text));
  }
  return SortedConcat(std::move(texts));
}

bool IsPciDeviceId(const std::wstring& pnp_device_id) {
  if (pnp_device_id.size() < 3) return false;
  const wchar_t kPci[] = L"PCI";
  for (int i = 0; i < 3; ++i) {
    wchar_t c = pnp_device_id[i];
    if (c >= L'a' && c <= L'z') c = c - L'a' + L'A';
    if (c != kPci[i]) return false;
  }
  return true;
}

std::wstring NdisDevicePath(const std::wstring& pnp_device_id) {
  std::wstring id = pnp_device_id;
  std::replace(id.begin(), id.end(), L'\\', L'#');
  return L"\\\\.\\" + id + L"#{ad498944-762f-11d0-8dcb-00c04fc3358c}";
}

std::string UpperHex(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : bytes) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 15]);
  }
  return text;
}

std::string SortedConcat(std::vector<std::string> texts) {
  // Sorting by bytes makes the result independent of input order; {"b", "a"} gives "ab".
  std::sort(texts.begin(), texts.end());
  std::string joined;
  for (const std::string& text : texts) joined += text;
  return joined;
}

bool IdentifyHasModel(const std::string& identify) {
  const std::string model = IdentifyField(identify, kModelOffset, kModelSize);
  // Blanks here are spaces and NUL bytes; trailing spaces were already cut, so a field of only
  // NULs still counts as blank.
  return model.find_first_not_of(std::string(" \0", 2)) != std::string::npos;
}

std::string DiskPieceFromIdentify(const std::vector<std::string>& answers) {
  std::string collected;
  for (const std::string& answer : answers) {
    const std::string serial = IdentifyField(answer, kSerialOffset, kSerialSize);
    const std::string model = IdentifyField(answer, kModelOffset, kModelSize);
    // A drive that would pass the bound ends the collection.
    if (collected.size() + serial.size() + model.size() > kDiskCollectionLimit) break;
    collected += serial;
    collected += model;
  }
  // The reversal comes after collecting, and spaces are removed anywhere; collected "S1 MODEL X"
  // becomes "XLEDOM1S".
  std::string piece(collected.rbegin(), collected.rend());
  piece.erase(std::remove(piece.begin(), piece.end(), ' '), piece.end());
  return piece;
}

std::string FirmwareTextFromArea(const std::string& area) {
  for (const FirmwareCandidate& candidate : kFirmwareCandidates) {
    // Candidates starting beyond the area are skipped, so a short area yields an empty result.
    if (candidate.offset >= area.size()) continue;
    const size_t available = std::min(kFirmwareTextLimit, area.size() - candidate.offset);
    std::string text = area.substr(candidate.offset, available);
    // Without a NUL, find gives npos and min keeps the whole text.
    text.resize(std::min(text.size(), text.find('\0')));
    // Reaching second_position keeps both 1-based mark indexes inside the text.
    if (text.empty() || text.size() < candidate.second_position) continue;
    const bool printable =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    // The first qualifying candidate in table order wins; "12/31/99" has "/" at positions 3 and 6.
    if (printable && text[candidate.first_position - 1] == candidate.mark &&
        text[candidate.second_position - 1] == candidate.mark) {
      return text;
    }
  }
  return std::string();
}

}  // namespace kpg
