/*
 * Walks a PE32 file's headers to its export directory, then reads the name pointer table. Each
 * relative address is turned into a file offset through the section table. Every fixed-size read
 * goes through ReadAt's bounds check, so a truncated image makes parsing return false.
 */
#include "ks_test/pe_exports.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace ks_test {

namespace {

template <typename T>
bool ReadAt(const std::string& image, size_t offset, T* out) {
  // Written as two tests so that offset + sizeof(T) cannot wrap around.
  if (offset > image.size() || image.size() - offset < sizeof(T)) return false;
  std::memcpy(out, image.data() + offset, sizeof(T));
  return true;
}

// Maps a relative virtual address to a file offset through the sections.
bool RvaToOffset(const std::string& image, size_t sections, unsigned count, DWORD rva,
                 size_t* offset) {
  for (unsigned i = 0; i < count; ++i) {
    IMAGE_SECTION_HEADER section;
    if (!ReadAt(image, sections + i * sizeof(section), &section)) return false;
    // Takes the larger of the raw and virtual sizes. For example, VirtualAddress 0x1000, size
    // 0x200 and rva 0x1080 give PointerToRawData + 0x80.
    const DWORD size = section.SizeOfRawData > section.Misc.VirtualSize ? section.SizeOfRawData
                                                                        : section.Misc.VirtualSize;
    if (rva >= section.VirtualAddress && rva - section.VirtualAddress < size) {
      *offset = rva - section.VirtualAddress + section.PointerToRawData;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParsePeExportNames(const std::string& image, std::vector<std::string>* names) {
  names->clear();
  IMAGE_DOS_HEADER dos;
  if (!ReadAt(image, 0, &dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return false;
  const size_t nt = static_cast<size_t>(dos.e_lfanew);
  IMAGE_NT_HEADERS32 headers;
  if (!ReadAt(image, nt, &headers) || headers.Signature != IMAGE_NT_SIGNATURE) return false;
  // Only 32-bit images are accepted. A PE32+ image has a different optional header and stops here.
  if (headers.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) return false;
  if (headers.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT) return false;
  const IMAGE_DATA_DIRECTORY dir =
      headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (dir.VirtualAddress == 0) return false;

  // The section table follows the optional header, and the file header gives that header's size.
  const size_t sections = nt + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                          headers.FileHeader.SizeOfOptionalHeader;
  const unsigned count = headers.FileHeader.NumberOfSections;
  size_t exports_at;
  IMAGE_EXPORT_DIRECTORY exports;
  if (!RvaToOffset(image, sections, count, dir.VirtualAddress, &exports_at) ||
      !ReadAt(image, exports_at, &exports))
    return false;
  size_t names_at;
  // names_at is set only when there are names. With none, the loop below never reads it.
  if (exports.NumberOfNames && !RvaToOffset(image, sections, count, exports.AddressOfNames, &names_at))
    return false;
  for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
    DWORD name_rva;
    size_t name_at;
    if (!ReadAt(image, names_at + i * sizeof(DWORD), &name_rva) ||
        !RvaToOffset(image, sections, count, name_rva, &name_at))
      return false;
    // A name runs to the next zero byte. Without one, the image is rejected.
    const size_t end = image.find('\0', name_at);
    if (end == std::string::npos) return false;
    names->push_back(image.substr(name_at, end - name_at));
  }
  return true;
}

std::vector<std::string> ReadPeExportNames(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  std::vector<std::string> names;
  if (!file) return names;
  const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A partial list is dropped, so any failure gives an empty result.
  if (!ParsePeExportNames(image, &names)) names.clear();
  return names;
}

}  // namespace ks_test
