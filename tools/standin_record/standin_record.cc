#include "standin_record.h"

#include <shellapi.h>

#include <fstream>
#include <iterator>

namespace ks_standin {

namespace {

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                        nullptr);
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

std::string Escape(const std::wstring& value) {
  std::string out;
  for (char c : ToUtf8(value)) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out.push_back(c);
  }
  return out;
}

std::wstring Unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      const std::string code = value.substr(i + 1, 2);
      if (code == "25" || code == "0D" || code == "0A") {
        out.push_back(code == "25" ? '%' : code == "0D" ? '\r' : '\n');
        i += 2;
        continue;
      }
    }
    out.push_back(value[i]);
  }
  return FromUtf8(out);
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
  LocalFree(args);
  return argv;
}

Record DescribeThisProcess() {
  Record record;
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  record.exe.assign(path, n);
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
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      const size_t space = line.rfind(' ');
      records.emplace_back();
      records.back().program = Unescape(line.substr(1, space - 1));
      records.back().pid = static_cast<DWORD>(strtoul(line.c_str() + space + 1, nullptr, 10));
      continue;
    }
    const size_t eq = line.find('=');
    if (records.empty() || eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::wstring value = Unescape(line.substr(eq + 1));
    Record& record = records.back();
    if (key == "exe")
      record.exe = value;
    else if (key == "command_line")
      record.command_line = value;
    else if (key == "argv")
      record.argv.push_back(value);
    else if (key == "holds")
      record.holds.push_back(value);
  }
  return records;
}

std::wstring RecordPathFor(const std::wstring& exe) { return exe + L".record"; }

bool AppendRecord(const Record& record) {
  const std::string text = FormatRecord(record);
  HANDLE file = CreateFileW(RecordPathFor(record.exe).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == text.size();
}

std::vector<Record> ReadRecords(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) return {};
  return ParseRecords(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

}  // namespace ks_standin
