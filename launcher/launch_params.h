// LaunchParams: everything the launcher knows about one launch, read from
// its command line, and the "-scmd" command it hands to the client.
//
// The launcher's command line looks like
//   KSLauncher.exe -scmd <gameid> <from> <sdkstart> [-key value]...
// The three values after "-scmd" become "-gameid", "-from" (URL-decoded) and
// "-sdkstart"; each following pair becomes a key (lower case, leading dash
// kept) and its value. Keys are iterated in plain code-unit order.
#ifndef KS_LAUNCHER_LAUNCH_PARAMS_H_
#define KS_LAUNCHER_LAUNCH_PARAMS_H_

#include <functional>
#include <map>
#include <string>

namespace ks {
namespace launcher {

class LaunchParams {
 public:
  using Map = std::map<std::wstring, std::wstring>;
  // Supplies the partner channel recorded by the last client run, when the
  // command line names none (normally ReadLastOemId).
  using LastOemIdReader = std::function<std::wstring()>;

  // The value, or "" when the key is absent; never inserts.
  std::wstring get(const std::wstring& key) const;
  // Whether the key is present (an empty value counts).
  bool has(const std::wstring& key) const;
  void set(const std::wstring& key, const std::wstring& value);
  void insertIfAbsent(const std::wstring& key, const std::wstring& value);
  const Map& entries() const { return map_; }

  // Fills the map from a whole command line (program name included) and
  // applies the defaults: "-gameid" "default", "-cid" "98", "-oemid" from
  // `last_oem_id` (called only when needed), and URL-decodes "-from".
  // A null command line leaves the map empty and applies no defaults.
  void parseCommandLine(const wchar_t* command_line, const LastOemIdReader& last_oem_id);

  // The client's whole command line: " "-scmd" "<gameid>" "<from>"
  // "<sdkstart>" "-uid" "<uid>"", then every other non-empty entry in key
  // order as ' "<key>" "<value>"'. Every key and value is quoted by
  // AppendQuotedArg, so the client reads back exactly these tokens.
  std::wstring buildClientCommand() const;

 private:
  Map map_;
};

}  // namespace launcher
}  // namespace ks

#endif  // KS_LAUNCHER_LAUNCH_PARAMS_H_
