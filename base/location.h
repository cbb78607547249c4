// Where a task was posted from. Carried with every posted task for
// diagnostics only; it never changes how the task runs.
#ifndef KS_BASE_LOCATION_H_
#define KS_BASE_LOCATION_H_

namespace ks {
namespace base {

struct Location {
  constexpr Location() = default;
  constexpr Location(const char* function, const char* file, int line)
      : function_name(function), file_name(file), line_number(line) {}

  // Static strings; never freed.
  const char* function_name = "unknown";
  const char* file_name = "unknown";
  int line_number = -1;
};

}  // namespace base
}  // namespace ks

// The current source position, e.g. PostTask(KS_FROM_HERE, ...). A caller
// that posts on behalf of a named operation may pass its own Location with
// that name instead.
#define KS_FROM_HERE ::ks::base::Location(__func__, __FILE__, __LINE__)

#endif  // KS_BASE_LOCATION_H_
