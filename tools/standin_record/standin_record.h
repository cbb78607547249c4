// A stand-in program's account of one start: who it is, its exact command
// line, the arguments CommandLineToArgvW makes of it and the named objects
// it holds.
//
// Records are appended, one per start, to "<program path>.record" beside the
// program, so a test or demo finds them in the folder the program was
// started from. The file is UTF-8 text meant to be read by people as well:
//
//   [kestro.exe 1234]
//   exe=C:\...\kestro.exe
//   command_line= "-scmd" "g1" ...
//   argv=
//   argv=-scmd
//   holds=Global\kestro-98
//
// Values are written as they are except for "%", CR, LF and the zero byte,
// which become "%25", "%0D", "%0A" and "%00", so every value fits on its
// line and reads back exactly. One record is written with one append, so
// records of programs started at the same time do not interleave.
//
// A stand-in client also records every message its services receive, one
// record per message, in "<program path>.messages":
//
//   [message 1234]
//   service=kestro-7-12345
//   source=11236
//   bytes={"content":" \"-scmd\" ...","message_id":131073}%0A%00
//
// The bytes are exactly those received, the terminating zero included.
#ifndef KS_STANDIN_RECORD_H_
#define KS_STANDIN_RECORD_H_

#include <windows.h>

#include <string>
#include <vector>

namespace ks_standin {

struct Record {
  std::wstring program;  // file name of the program, e.g. "kestro.exe"
  DWORD pid = 0;
  std::wstring exe;                 // full path of the program
  std::wstring command_line;        // GetCommandLineW, exactly
  std::vector<std::wstring> argv;   // CommandLineToArgvW of command_line
  std::vector<std::wstring> holds;  // names of the mutexes it holds
};

// One message a stand-in client's service received.
struct MessageRecord {
  DWORD pid = 0;         // the receiving client
  std::wstring service;  // the service it arrived on
  int source = 0;        // the sender's communication id
  std::string bytes;     // exactly as received
};

// The record of the running process, without holds.
Record DescribeThisProcess();

// CommandLineToArgvW of `command_line`.
std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line);

// The text of one record, ending in an empty line.
std::string FormatRecord(const Record& record);
// Every record of a record file's text, in file order.
std::vector<Record> ParseRecords(const std::string& text);

// The record file of the program at `exe`: exe + ".record".
std::wstring RecordPathFor(const std::wstring& exe);
// Appends `record` to its program's record file; false when it cannot.
bool AppendRecord(const Record& record);
// The records in the file at `path`; empty when there is no such file.
std::vector<Record> ReadRecords(const std::wstring& path);

// The same for message records, kept in exe + ".messages".
std::string FormatMessageRecord(const MessageRecord& record);
std::vector<MessageRecord> ParseMessageRecords(const std::string& text);
std::wstring MessagesPathFor(const std::wstring& exe);
bool AppendMessageRecord(const std::wstring& exe, const MessageRecord& record);
std::vector<MessageRecord> ReadMessageRecords(const std::wstring& path);

}  // namespace ks_standin

#endif  // KS_STANDIN_RECORD_H_
