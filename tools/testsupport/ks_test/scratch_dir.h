// A fresh, empty folder for one test, removed with everything in it when
// the object goes away.
#ifndef KS_TEST_SCRATCH_DIR_H_
#define KS_TEST_SCRATCH_DIR_H_

#include <string>

namespace ks_test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The folder, with a trailing backslash.
  const std::wstring& path() const { return path_; }
  std::wstring Join(const std::wstring& relative) const { return path_ + relative; }

  // Writes bytes to a file below the folder, creating its parent folders.
  bool WriteFile(const std::wstring& relative, const std::string& bytes) const;
  // The bytes of a file below the folder; false when it cannot be read.
  bool ReadFile(const std::wstring& relative, std::string* bytes) const;

 private:
  std::wstring path_;
};

// Removes a folder tree; true when it no longer exists.
bool RemoveTree(const std::wstring& path);

}  // namespace ks_test

#endif  // KS_TEST_SCRATCH_DIR_H_
