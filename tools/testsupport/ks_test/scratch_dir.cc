/*
 * Creates a uniquely named folder under the temp path for each object, writes and reads files
 * below it, and deletes the whole tree in the destructor. Names combine the process id with a
 * process-wide atomic counter, so objects in one process, or in parallel test processes, get
 * different folders.
 */
#include "ks_test/scratch_dir.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <iterator>

namespace ks_test {

namespace {

void CreateParents(const std::wstring& file) {
  // The search starts at index 3 to skip a drive root such as C:\. Each prefix up to a separator
  // is created, and failures for folders that already exist are ignored.
  for (size_t at = file.find_first_of(L"\\/", 3); at != std::wstring::npos;
       at = file.find_first_of(L"\\/", at + 1)) {
    CreateDirectoryW(file.substr(0, at).c_str(), nullptr);
  }
}

}  // namespace

ScratchDir::ScratchDir() {
  static std::atomic<unsigned> counter{0};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  for (;;) {
    path_ = std::wstring(temp) + L"ks_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(counter++) + L"\\";
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    // Only a name clash moves on to the next counter value. Any other error ends the loop.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

bool ScratchDir::WriteFile(const std::wstring& relative, const std::string& bytes) const {
  const std::wstring file = Join(relative);
  CreateParents(file);
  std::ofstream out(file.c_str(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool ScratchDir::ReadFile(const std::wstring& relative, std::string* bytes) const {
  std::ifstream in(Join(relative).c_str(), std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool RemoveTree(const std::wstring& path) {
  std::wstring dir = path;
  if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((dir + L"*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // The listing includes the folder itself and its parent as "." and "..". Recursing into them
      // would climb out of the tree.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = dir + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // Read-only files cannot be deleted, so the attribute is cleared first.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
  return GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace ks_test
