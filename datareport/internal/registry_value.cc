/*
 * Wraps registry reads and writes of string values around ScopedKey, which opens or creates a key
 * and closes it when it goes out of scope. Each function opens its own key and reports every
 * failure as an empty string or false.
 */
#include "datareport/internal/registry_value.h"

#include <vector>

namespace kpg {

namespace {

class ScopedKey {
 public:
  // On failure key_ is reset to null, so get() reports no key and the destructor closes nothing.
  ScopedKey(HKEY root, const wchar_t* key, bool create, REGSAM access) {
    const LONG status = create ? RegCreateKeyExW(root, key, 0, nullptr, 0, access, nullptr, &key_, nullptr)
                               : RegOpenKeyExW(root, key, 0, access, &key_);
    if (status != ERROR_SUCCESS) key_ = nullptr;
  }
  ~ScopedKey() {
    if (key_) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

std::wstring ReadRegistryString(HKEY root, const wchar_t* key, const wchar_t* name, bool create_key) {
  // Creating a key needs write access as well as read access, so KEY_WRITE is requested only when
  // create_key is set.
  const ScopedKey k(root, key, create_key, KEY_READ | (create_key ? KEY_WRITE : 0));
  if (!k.get()) return std::wstring();
  DWORD type = 0;
  DWORD size = 0;
  // This first query only asks for the size in bytes; a zero size or a non-string type counts as
  // absent.
  if (RegQueryValueExW(k.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) {
    return std::wstring();
  }
  // The vector is zero-filled and one element longer than the stored text, so a terminator follows
  // the data even when the stored value has none.
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  // size is passed back in, so if the value grew between the two queries this call fails and the
  // result is empty.
  if (RegQueryValueExW(k.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) {
    return std::wstring();
  }
  return std::wstring(text.data());  // up to the first terminator, stored or added
}

bool ReadRegistryNarrowString(HKEY root, const wchar_t* key, const char* name, size_t max_length,
                              std::string* value) {
  const ScopedKey k(root, key, false, KEY_READ);
  if (!k.get()) return false;
  DWORD type = 0;
  DWORD size = 0;
  // size counts the stored terminator, so max_length + 1 bytes is the most accepted: 34 bytes for
  // a maximum of 33 characters.
  if (RegQueryValueExA(k.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
      size > max_length + 1) {
    return false;
  }
  std::vector<char> text(size + 1, '\0');
  if (RegQueryValueExA(k.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) {
    return false;
  }
  *value = std::string(text.data());
  return value->size() <= max_length;
}

void WriteRegistryString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
  const ScopedKey k(root, key, true, KEY_WRITE);
  if (!k.get()) return;
  // The byte count includes the terminating wide character.
  RegSetValueExW(k.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void WriteRegistryNarrowString(HKEY root, const wchar_t* key, const char* name, const std::string& value) {
  const ScopedKey k(root, key, true, KEY_WRITE);
  if (!k.get()) return;
  RegSetValueExA(k.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

}  // namespace kpg
