#include "standin_record.h"

#include <shellapi.h>

#include <fstream>
#include <iterator>

#include "ks_test/utf8.h"

namespace ks_standin {

namespace {

std::string EscapeBytes(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    // "%" itself is escaped, so a literal "%0A" in a value is written as "%250A" and reads back as
    // text, not as a line feed.
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else if (c == '\0')
      out += "%00";
    else
      out.push_back(c);
  }
  return out;
}

std::string UnescapeBytes(const std::string& value) {
  static const struct {
    const char* code;
    char byte;
  } kEscapes[] = {{"25", '%'}, {"0D", '\r'}, {"0A", '\n'}, {"00", '\0'}};
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    bool decoded = false;
    // Two characters must follow the "%"; an unknown code, or a "%" too near the end, is kept as a
    // literal "%".
    if (value[i] == '%' && i + 2 < value.size()) {
      for (const auto& escape : kEscapes) {
        // Codes match case-sensitively, so "%0a" stays literal, which matches EscapeBytes writing
        // only upper-case codes.
        if (value.compare(i + 1, 2, escape.code) != 0) continue;
        out.push_back(escape.byte);
        // Skips the two code characters; the loop's ++i steps past the last one.
        i += 2;
        decoded = true;
        break;
      }
    }
    if (!decoded) out.push_back(value[i]);
  }
  return out;
}

std::string Escape(const std::wstring& value) { return EscapeBytes(ks_test::Utf8(value)); }
std::wstring Unescape(const std::string& value) { return ks_test::FromUtf8(UnescapeBytes(value)); }

// Calls on_header(text inside the brackets) for each "[...]" line and
// on_field(key, raw value) for each "key=value" line after a header.
template <typename OnHeader, typename OnField>
void ForEachLine(const std::string& text, OnHeader on_header, OnField on_field) {
  size_t at = 0;
  bool in_record = false;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A final line without a line feed still counts.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // "[]" is too short to be a header and, having no "=", is ignored.
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      on_header(line.substr(1, line.size() - 2));
      in_record = true;
      continue;
    }
    const size_t eq = line.find('=');
    // Lines before the first header and lines without "=" (such as the blank line ending a record)
    // are ignored. The split is at the first "=", so a value may itself contain "=".
    if (in_record && eq != std::string::npos) on_field(line.substr(0, eq), line.substr(eq + 1));
  }
}

bool AppendText(const std::wstring& path, const std::string& text) {
  // FILE_APPEND_DATA makes every write land at the current end even with several writers, so each
  // one-call record stays whole; OPEN_ALWAYS creates the file on first use.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  // A short write counts as a failure.
  return ok && written == text.size();
}

std::string ReadText(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  // A missing file reads as empty text, which yields no records.
  if (!in) return std::string();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void AddLine(std::string* out, const char* key, const std::wstring& value) {
  *out += key;
  *out += '=';
  *out += Escape(value);
  *out += '\n';
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line) {
  std::vector<std::wstring> argv;
  int argc = 0;
  wchar_t** args = CommandLineToArgvW(command_line.c_str(), &argc);
  if (!args) return argv;
  for (int i = 0; i < argc; ++i) argv.emplace_back(args[i]);
  // The argument array is a single allocation, freed once after its strings are copied.
  LocalFree(args);
  return argv;
}

Record DescribeThisProcess() {
  Record record;
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  record.exe.assign(path, n);
  // Without a separator, find_last_of returns npos and npos + 1 wraps to 0, so the whole path
  // becomes the program name.
  record.program = record.exe.substr(record.exe.find_last_of(L"\\/") + 1);
  record.pid = GetCurrentProcessId();
  record.command_line = GetCommandLineW();
  record.argv = SplitCommandLine(record.command_line);
  return record;
}

std::string FormatRecord(const Record& record) {
  std::string out = "[" + Escape(record.program) + " " + std::to_string(record.pid) + "]\n";
  AddLine(&out, "exe", record.exe);
  AddLine(&out, "command_line", record.command_line);
  for (const std::wstring& arg : record.argv) AddLine(&out, "argv", arg);
  for (const std::wstring& name : record.holds) AddLine(&out, "holds", name);
  out += '\n';
  return out;
}

std::vector<Record> ParseRecords(const std::string& text) {
  std::vector<Record> records;
  ForEachLine(
      text,
      [&](const std::string& header) {
        // The pid follows the last space, so a program name containing spaces still splits
        // correctly.
        const size_t space = header.rfind(' ');
        records.emplace_back();
        records.back().program = Unescape(header.substr(0, space));
        records.back().pid = static_cast<DWORD>(strtoul(header.c_str() + space + 1, nullptr, 10));
      },
      [&](const std::string& key, const std::string& raw) {
        const std::wstring value = Unescape(raw);
        Record& record = records.back();
        if (key == "exe")
          record.exe = value;
        else if (key == "command_line")
          record.command_line = value;
        else if (key == "argv")
          record.argv.push_back(value);
        else if (key == "holds")
          record.holds.push_back(value);
      });
  return records;
}

std::wstring RecordPathFor(const std::wstring& exe) { return exe + L".record"; }

bool AppendRecord(const Record& record) { return AppendText(RecordPathFor(record.exe), FormatRecord(record)); }

std::vector<Record> ReadRecords(const std::wstring& path) { return ParseRecords(ReadText(path)); }

std::string FormatMessageRecord(const MessageRecord& record) {
  std::string out = "[message " + std::to_string(record.pid) + "]\n";
  AddLine(&out, "service", record.service);
  // The number is written unescaped, since digits and a sign need no escaping.
  out += "source=" + std::to_string(record.source) + "\n";
  // Raw bytes are escaped without UTF-8 conversion, so arbitrary bytes and the terminating zero
  // survive the round trip.
  out += "bytes=" + EscapeBytes(record.bytes) + "\n\n";
  return out;
}

std::vector<MessageRecord> ParseMessageRecords(const std::string& text) {
  std::vector<MessageRecord> records;
  ForEachLine(
      text,
      [&](const std::string& header) {
        records.emplace_back();
        const size_t space = header.rfind(' ');
        // A header with no space keeps pid 0.
        if (space != std::string::npos)
          records.back().pid = static_cast<DWORD>(strtoul(header.c_str() + space + 1, nullptr, 10));
      },
      [&](const std::string& key, const std::string& raw) {
        MessageRecord& record = records.back();
        if (key == "service")
          record.service = Unescape(raw);
        else if (key == "source")
          record.source = static_cast<int>(strtol(raw.c_str(), nullptr, 10));
        else if (key == "bytes")
          record.bytes = UnescapeBytes(raw);
      });
  return records;
}

std::wstring MessagesPathFor(const std::wstring& exe) { return exe + L".messages"; }

bool AppendMessageRecord(const std::wstring& exe, const MessageRecord& record) {
  return AppendText(MessagesPathFor(exe), FormatMessageRecord(record));
}

std::vector<MessageRecord> ReadMessageRecords(const std::wstring& path) {
  return ParseMessageRecords(ReadText(path));
}

}  // namespace ks_standin
