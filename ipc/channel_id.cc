#include "ipc/channel_id.h"

#include <windows.h>
// RtlGenRandom (exported as SystemFunction036).
#include <ntsecapi.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "base/ks_coder.h"

namespace ks {
namespace ipc {

namespace {

constexpr wchar_t kPipePrefix[] = L"\\\\.\\pipe\\chrome.";

// The decimal integer that starts `text` (optional sign, then digits), as
// atoi reads it, but without overflow: out-of-range values give 0.
int32_t ParseSecret(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

// A random integer in 0..0x7FFFFFFF.
int32_t RandomInt31() {
  uint32_t value = 0;
  if (!RtlGenRandom(&value, sizeof(value))) {
    // Without the system generator, a weak but still varying value.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    value = static_cast<uint32_t>(counter.QuadPart) * 2654435761u ^ GetCurrentProcessId();
  }
  return static_cast<int32_t>(value & 0x7FFFFFFF);
}

}  // namespace

PipeName PipeNameForChannelId(const std::string& channel_id) {
  PipeName result;
  const size_t backslash = channel_id.find('\\');
  if (backslash == std::string::npos) {
    result.name = kPipePrefix + base::KSCoder::Utf8ToWString(channel_id);
    return result;
  }
  result.secret = ParseSecret(channel_id.substr(backslash + 1));
  const size_t kept = backslash == 0 ? 0 : backslash - 1;
  result.name = kPipePrefix + base::KSCoder::Utf8ToWString(channel_id.substr(0, kept));
  return result;
}

std::string GenerateVerifiedChannelId(const std::string& prefix) {
  static std::atomic<unsigned> counter{0};
  int32_t secret = 0;
  while (secret == 0) secret = RandomInt31();
  std::string id = prefix.empty() ? std::string() : prefix + ".";
  id += std::to_string(static_cast<int32_t>(GetCurrentProcessId())) + "." + std::to_string(counter.fetch_add(1)) +
        "." + std::to_string(RandomInt31()) + "\\" + std::to_string(secret);
  return id;
}

}  // namespace ipc
}  // namespace ks
