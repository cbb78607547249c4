// The runtime's diagnostic logging sink.
//
//   KS_LOG(ERROR) << "pipe error: " << code;
//
// A line is written when its severity is at least the minimum level
// (default LOG_INFO): to an installed handler if there is one (a test, or
// a program that keeps its own log), otherwise to the debug output as
// "[pid:tid:SEVERITY:file(line)] message". Any thread.
#ifndef KS_BASE_LOGGING_H_
#define KS_BASE_LOGGING_H_

#include <functional>
#include <sstream>
#include <string>

#include "base/ks_export.h"

namespace ks {
namespace base {

enum LogSeverity { LOG_INFO = 0, LOG_WARNING = 1, LOG_ERROR = 2 };

KS_BASE_API void SetMinLogLevel(int severity);
KS_BASE_API int GetMinLogLevel();
inline bool ShouldLog(int severity) { return severity >= GetMinLogLevel(); }

// Receives every admitted line (the message without prefix or newline).
// Returns true when it consumed the line, false to let the default sink
// write it too. An empty handler restores the default.
using LogMessageHandler =
    std::function<bool(int severity, const char* file, int line, const std::string& message)>;
KS_BASE_API void SetLogMessageHandler(LogMessageHandler handler);

// One line; written when destroyed.
class KS_BASE_API LogMessage {
 public:
  LogMessage(const char* file, int line, int severity);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  int severity_;
  std::ostringstream stream_;
};

// Turns the streamed expression into void so it can sit in a conditional
// expression; `&` binds more loosely than `<<`.
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

}  // namespace base
}  // namespace ks

// An expression, so it is safe in an unbraced if/else.
#define KS_LOG(severity)                                  \
  !::ks::base::ShouldLog(::ks::base::LOG_##severity)      \
      ? (void)0                                           \
      : ::ks::base::LogMessageVoidify() &                 \
            ::ks::base::LogMessage(__FILE__, __LINE__, ::ks::base::LOG_##severity).stream()

#endif  // KS_BASE_LOGGING_H_
