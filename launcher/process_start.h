// Creating the client and updater processes: a writable command buffer and
// the two ways of creating a process the launcher knows. Neither waits for
// the new process; both close its thread handle at once and its process
// handle too, unless the caller asks to keep it.
#ifndef KS_LAUNCHER_PROCESS_START_H_
#define KS_LAUNCHER_PROCESS_START_H_

#include <windows.h>

#include <string>
#include <vector>

namespace ks {
namespace launcher {

// Wide characters of a command buffer, the terminator included (the limit
// of a Windows command line).
constexpr size_t kCommandBufferChars = 32768;

// Copies `command` into a writable buffer of kCommandBufferChars wide
// characters, as process creation may write into it; false when the command
// and its terminator do not fit.
bool MakeCommandBuffer(const std::wstring& command, std::vector<wchar_t>* buffer);

// Creates `exe` with `command` as its whole command line (no program name
// in front), the launcher's environment and current folder, through the
// kernel32 export `export_name` ("CreateProcessInternalW" in the product),
// resolved by name from "Kernel32.dll". False when the library, the export
// or the call fails. With a non-null `process` the new process's handle is
// stored there and the caller closes it.
bool CreateProcessThroughExport(const char* export_name, const std::wstring& exe, wchar_t* command,
                                HANDLE* process = nullptr);

// The same through CreateProcessW.
bool CreateProcessPlain(const std::wstring& exe, wchar_t* command, HANDLE* process = nullptr);

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_PROCESS_START_H_
