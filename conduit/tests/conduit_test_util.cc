/*
 * Test helpers for the conduit stream model. Recorder collects callback events under a mutex and
 * lets a test block until a condition over them holds. Frame builds wire frames without the
 * library, using ReferenceCrc as a separate bitwise CRC. RawClient is a blocking plain-socket peer
 * with bounded reads. HandleCount, PrivateBytes and ClosedPort measure process resources and find
 * an unused port.
 */
#include "conduit_test_util.h"

#include <winternl.h>

#include <chrono>

namespace conduit_test {

void Recorder::Callback(unsigned long id, long code, int error, const char* data, unsigned len, bool valid,
                        void* user) {
  // The model's user pointer is expected to be the Recorder itself.
  Recorder* self = static_cast<Recorder*>(user);
  Event e{id, code, error, std::string(), nullptr, valid};
  if (code == 0 && data) e.data.assign(data, len);
  // For event 1, the data argument carries the send's user pointer, so it is stored instead of
  // copied as bytes.
  if (code == 1) e.send_user = const_cast<char*>(data);
  // on_event runs before mutex_ is taken, so a hook may call Of or All on this Recorder without
  // deadlocking.
  if (self->on_event) self->on_event(e);
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->events_.push_back(std::move(e));
  self->changed_.notify_all();
}

bool Recorder::WaitUntil(const std::function<bool(const std::vector<Event>&)>& pred, DWORD timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is re-checked after every notify; at the time-out, wait_for returns its last
  // result, so false means the condition never held within timeout_ms.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return pred(events_); });
}

bool Recorder::WaitCount(long code, size_t count, unsigned long id, DWORD timeout_ms) {
  return WaitUntil(
      [&](const std::vector<Event>& events) {
        size_t n = 0;
        // An id of 0 matches every connection. For example, WaitCount(4, 2, 0, t) returns once two
        // code-4 events have arrived from any connections.
        for (const Event& e : events) n += e.code == code && (id == 0 || e.id == id);
        return n >= count;
      },
      timeout_ms);
}

// The events are returned as copies, so the result stays usable while callbacks keep appending.
std::vector<Event> Recorder::Of(long code, unsigned long id) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Event> out;
  for (const Event& e : events_) {
    if (e.code == code && (id == 0 || e.id == id)) out.push_back(e);
  }
  return out;
}

std::vector<Event> Recorder::All() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

uint16_t ReferenceCrc(const std::string& bytes) {
  // Seeded with 0xFFFF, it processes bits most significant first with no final XOR. Frame relies
  // on it matching the library's check for the CRC flag.
  uint16_t crc = 0xFFFF;
  for (unsigned char c : bytes) {
    crc ^= static_cast<uint16_t>(c << 8);
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

namespace {

void PutLe32(std::string* out, unsigned long v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string Frame(const std::string& payload, unsigned long flags, bool corrupt_check) {
  std::string f;
  // The length field is the payload plus 8, the same rule SockStreamParser::Pack follows.
  PutLe32(&f, payload.size() + 8);
  PutLe32(&f, flags);
  f += payload;
  unsigned long check = (flags & 1) ? ReferenceCrc(payload) : 0;
  // XOR with 0x0101 flips a bit in each of the two low bytes, so the check is always wrong, even
  // without the CRC flag (0 becomes 0x0101).
  if (corrupt_check) check ^= 0x0101;
  PutLe32(&f, check);
  return f;
}

bool RawClient::Connect(unsigned short port) {
  s_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s_ == INVALID_SOCKET) return false;
  DWORD timeout = kWaitMs;
  // Bounds every later recv by kWaitMs, so a stalled read fails instead of blocking the test.
  setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = inet_addr("127.0.0.1");
  sa.sin_port = htons(port);
  return connect(s_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
}

bool RawClient::SendAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const int n = send(s_, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    // A send error ends the loop; a short write just continues from done.
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool RawClient::ReadExactly(size_t n, std::string* out) {
  out->assign(n, '\0');
  size_t done = 0;
  while (done < n) {
    const int r = recv(s_, &(*out)[done], static_cast<int>(n - done), 0);
    // Zero means the peer closed before n bytes arrived, and a negative value includes the receive
    // time-out; both return false.
    if (r <= 0) return false;
    done += r;
  }
  return true;
}

bool RawClient::WaitClosed(DWORD timeout_ms) {
  DWORD timeout = timeout_ms;
  setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
  char c;
  const int r = recv(s_, &c, 1, 0);
  // An orderly close (0) or any error other than the time-out, such as a reset, counts as closed.
  // A time-out or an arriving byte gives false. The new time-out also applies to later reads.
  return r == 0 || (r < 0 && WSAGetLastError() != WSAETIMEDOUT);
}

void RawClient::Abort() {
  if (s_ == INVALID_SOCKET) return;
  linger l = {1, 0};
  // Linger on with a zero time-out makes closesocket reset the connection instead of closing it in
  // order.
  setsockopt(s_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof(l));
  Close();
}

void RawClient::Close() {
  if (s_ != INVALID_SOCKET) closesocket(s_);
  s_ = INVALID_SOCKET;
}

unsigned short ListenerPort(KtIocpSockStreamModel& model, unsigned long listener) {
  KtOnlyReadINetAddress address;
  if (!model.GetLocalAddress(listener, address)) return 0;
  return static_cast<unsigned short>(address.Port());
}

unsigned short ClosedPort() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = inet_addr("127.0.0.1");
  // Binding to port 0 lets the system pick a free port, which is read back and released, so
  // nothing is listening on it when it is returned.
  bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  int len = sizeof(sa);
  getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
  closesocket(s);
  return ntohs(sa.sin_port);
}

namespace {

// SystemHandleInformation (16): GetProcessHandleCount reads 0 under Wine,
// the system-wide table does not.
struct HandleEntry {
  USHORT pid;
  USHORT creator_back_trace;
  UCHAR type;
  UCHAR flags;
  USHORT handle;
  PVOID object;
  ACCESS_MASK access;
};

}  // namespace

int HandleCount() {
  typedef LONG(NTAPI * QueryFn)(ULONG, PVOID, ULONG, PULONG);
  static QueryFn query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return -1;
  // Starts at 1 MB and doubles after any failing status, giving up with -1 once 64 MB has failed.
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == 0) break;
    if (buffer.size() >= (64u << 20)) return -1;
    buffer.resize(buffer.size() * 2);
  }
  // The table is a count followed by the entries, which start at a pointer-sized offset.
  const ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
  const HandleEntry* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
  // The entry's pid field holds 16 bits, so the current id is cut to 16 bits for the comparison.
  const USHORT me = static_cast<USHORT>(GetCurrentProcessId());
  int mine = 0;
  for (ULONG i = 0; i < count; ++i) mine += entries[i].pid == me;
  return mine;
}

size_t PrivateBytes() {
  // PROCESS_MEMORY_COUNTERS_EX.PrivateUsage reads 0 under Wine: add up the
  // committed private regions instead.
  size_t total = 0;
  MEMORY_BASIC_INFORMATION info;
  const char* p = nullptr;
  // Walks the address space region by region from address zero, stopping when VirtualQuery fails
  // past the top or the next address would not advance.
  while (VirtualQuery(p, &info, sizeof(info)) == sizeof(info)) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    if (next <= p) break;
    p = next;
  }
  return total;
}

WinsockScope::WinsockScope() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
}

WinsockScope::~WinsockScope() { WSACleanup(); }

}  // namespace conduit_test
