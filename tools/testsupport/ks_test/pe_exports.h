// Reads the names a PE image (exe or dll) exports, straight from its bytes,
// so tests check the export table the Windows loader will see.
#ifndef KS_TEST_PE_EXPORTS_H_
#define KS_TEST_PE_EXPORTS_H_

#include <string>
#include <vector>

namespace ks_test {

// Export names of the image in `image`, in table order. Returns false for
// anything that is not a well-formed PE image with an export directory.
bool ParsePeExportNames(const std::string& image, std::vector<std::string>* names);

// The same for a file on disk; empty on any failure.
std::vector<std::string> ReadPeExportNames(const std::wstring& path);

}  // namespace ks_test

#endif  // KS_TEST_PE_EXPORTS_H_
