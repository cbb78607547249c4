// The pieces of a statistics request URL: the time values and digest key an
// event is stamped with, the parameter appenders and the escaping of the
// "extra" parameter. KPGDataReport::MakeUrl lays the parameters out in their
// fixed order with these helpers.
#ifndef DATAREPORT_INTERNAL_REPORT_REQUEST_H_
#define DATAREPORT_INTERNAL_REPORT_REQUEST_H_

#include <cstdint>
#include <initializer_list>
#include <string>

namespace kpg {

// "http://" + host + "/c.gif?act=zhwebevent".
std::wstring ReportBaseUrl(const std::wstring& host);

// Seconds since 1970 as sent in "time=": the low 32 bits of the 64-bit
// time taken as a signed int, in decimal.
std::wstring EpochSecondsText(int64_t seconds);
// The local time of `seconds` as 14 digits "%Y%m%d%H%M%S"; empty when the
// time cannot be converted.
std::wstring LocalTimeText(int64_t seconds);
// The request key: lower-case hex MD5 of the UTF-8 bytes of
// "zhwebevent" + time + the salt.
std::wstring DigestKey(const std::wstring& time);

// The "extra" value on the wire: UTF-8 bytes, of which ASCII letters,
// digits and "." are kept and every other byte becomes %XX (upper case).
std::wstring EscapeExtra(const std::wstring& extra);

// Appends "&" + key_text + value, or nothing for the IfSet form when the
// value is empty. key_text carries its own "=" ("uid=").
void AppendParam(std::wstring* out, const wchar_t* key_text, const std::wstring& value);
void AppendParamIfSet(std::wstring* out, const wchar_t* key_text, const std::wstring& value);

// The same for several parameters in the order given.
struct ParamRef {
  const wchar_t* key_text;
  const std::wstring& value;
};
void AppendParams(std::wstring* out, std::initializer_list<ParamRef> params);
void AppendParamsIfSet(std::wstring* out, std::initializer_list<ParamRef> params);

}  // namespace kpg

#endif  // DATAREPORT_INTERNAL_REPORT_REQUEST_H_
