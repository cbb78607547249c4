/*
 * Keeps the minimum level in an atomic and the optional handler in a never-freed slot guarded by
 * its own lock. Each LogMessage gathers its text in a string stream; its destructor copies the
 * handler under the lock, offers it the finished line, and only when there is no handler or it
 * returns false writes a prefixed line to the debug output.
 */
#include "base/logging.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "base/lock.h"

namespace ks {
namespace base {

namespace {

std::atomic<int> g_min_log_level{LOG_INFO};

struct HandlerSlot {
  Lock lock;
  LogMessageHandler handler;
};

HandlerSlot& Handler() {
  // Allocated once and never deleted, so the lock and handler stay usable even for lines logged
  // while other statics are being destroyed.
  static HandlerSlot* const slot = new HandlerSlot;
  return *slot;
}

// Every severity other than INFO and WARNING, including values above LOG_ERROR, is printed as
// ERROR.
const char* SeverityName(int severity) {
  switch (severity) {
    case LOG_INFO:
      return "INFO";
    case LOG_WARNING:
      return "WARNING";
    default:
      return "ERROR";
  }
}

}  // namespace

void SetMinLogLevel(int severity) { g_min_log_level.store(severity); }

int GetMinLogLevel() { return g_min_log_level.load(); }

void SetLogMessageHandler(LogMessageHandler handler) {
  HandlerSlot& slot = Handler();
  AutoLock lock(slot.lock);
  slot.handler = std::move(handler);
}

LogMessage::LogMessage(const char* file, int line, int severity)
    : file_(file), line_(line), severity_(severity) {}

LogMessage::~LogMessage() {
  const std::string message = stream_.str();
  LogMessageHandler handler;
  {
    HandlerSlot& slot = Handler();
    AutoLock lock(slot.lock);
    handler = slot.handler;
  }
  // The handler runs without the lock, so it may log itself.
  if (handler && handler(severity_, file_, line_, message)) return;

  // Keeps only the part after the last slash or backslash, e.g. "base/md5.cc" gives "md5.cc".
  const char* base_name = file_;
  for (const char* p = file_; *p; ++p) {
    if (*p == '/' || *p == '\\') base_name = p + 1;
  }
  // snprintf truncates a longer prefix to 159 characters plus the terminator.
  char prefix[160];
  std::snprintf(prefix, sizeof(prefix), "[%lu:%lu:%s:%s(%d)] ", GetCurrentProcessId(), GetCurrentThreadId(),
                SeverityName(severity_), base_name, line_);
  OutputDebugStringA((prefix + message + "\n").c_str());
}

}  // namespace base
}  // namespace ks
