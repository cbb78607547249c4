#include "base/time_ticks.h"

#include <windows.h>

namespace ks {
namespace base {

TimeTicks TimeTicks::Now() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // Split the conversion so the multiplication cannot overflow.
  const int64_t whole = now.QuadPart / frequency;
  const int64_t rest = now.QuadPart % frequency;
  return TimeTicks(whole * 1000000 + rest * 1000000 / frequency);
}

}  // namespace base
}  // namespace ks
