// Where the launcher learns the user who chose automatic sign-in, when its
// command line names no user. The product reads the client's user history;
// until that store is read here, NoAutoLoginUser stands in and the launcher
// goes on without a user.
#ifndef KS_LAUNCHER_AUTO_LOGIN_SOURCE_H_
#define KS_LAUNCHER_AUTO_LOGIN_SOURCE_H_

#include <string>

namespace ks {
namespace launcher {

class AutoLoginSource {
 public:
  virtual ~AutoLoginSource() = default;
  // Loads the history and returns the user id of the last entry with
  // automatic sign-in set and a non-empty user id; "" when there is none.
  // Called at most once per launch, on the launcher's main thread.
  virtual std::wstring autoLoginUid() = 0;
};

class NoAutoLoginUser : public AutoLoginSource {
 public:
  std::wstring autoLoginUid() override { return std::wstring(); }
};

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_AUTO_LOGIN_SOURCE_H_
