// Small registry helpers for the per-user caches of the machine
// identifiers. Every failure reads as "absent" and a failed write is
// ignored: the caches only keep identifiers stable between runs.
#ifndef DATAREPORT_INTERNAL_REGISTRY_VALUE_H_
#define DATAREPORT_INTERNAL_REGISTRY_VALUE_H_

#include <windows.h>

#include <string>

namespace kpg {

// A wide string value (REG_SZ or REG_EXPAND_SZ, not expanded), up to its
// first terminator; empty when the key or value is missing or has another
// type. `create_key` creates a missing key first.
std::wstring ReadRegistryString(HKEY root, const wchar_t* key, const wchar_t* name, bool create_key);
// A narrow REG_SZ value read as bytes; false when missing, of another type
// or longer than max_length characters.
bool ReadRegistryNarrowString(HKEY root, const wchar_t* key, const char* name, size_t max_length,
                              std::string* value);
// Writes a REG_SZ value with its terminator, creating the key.
void WriteRegistryString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value);
void WriteRegistryNarrowString(HKEY root, const wchar_t* key, const char* name, const std::string& value);

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_REGISTRY_VALUE_H_
