#include "base/message_pump_io.h"

#include <winternl.h>

#include <cstddef>
#include <cstdlib>

#include "base/time_ticks.h"

namespace ks {
namespace base {

namespace {
// Packets taken from the port per call.
constexpr ULONG kBatch = 16;
// While tasks keep the loop busy, the port is polled every this many
// passes.
constexpr int kBusyPassesPerPoll = 4;
}  // namespace

MessagePumpForIO::MessagePumpForIO()
    : port_(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)) {
  if (!port_) std::abort();
}

MessagePumpForIO::~MessagePumpForIO() { CloseHandle(port_); }

void MessagePumpForIO::ScheduleWork() {
  if (have_work_.exchange(1, std::memory_order_acq_rel)) return;  // a wake-up is already queued
  if (!PostQueuedCompletionStatus(port_, 0, reinterpret_cast<ULONG_PTR>(this), nullptr)) {
    // The wake-up was not queued; let the next post try again.
    have_work_.store(0, std::memory_order_release);
  }
}

bool MessagePumpForIO::RegisterIOHandler(HANDLE file, IOHandler* handler) {
  return CreateIoCompletionPort(file, port_, reinterpret_cast<ULONG_PTR>(handler), 1) == port_;
}

int MessagePumpForIO::FetchIOItems(DWORD timeout_ms) {
  OVERLAPPED_ENTRY entries[kBatch];
  ULONG count = 0;
  if (!GetQueuedCompletionStatusEx(port_, entries, kBatch, &count, timeout_ms, FALSE)) return 0;
  for (ULONG i = 0; i < count; ++i) {
    const OVERLAPPED_ENTRY& e = entries[i];
    if (!e.lpOverlapped) {
      if (e.lpCompletionKey == reinterpret_cast<ULONG_PTR>(this)) have_work_.store(0, std::memory_order_release);
      continue;
    }
    IOItem item;
    item.handler = reinterpret_cast<IOHandler*>(e.lpCompletionKey);
    item.context = CONTAINING_RECORD(e.lpOverlapped, IOContext, overlapped);
    item.bytes_transferred = e.dwNumberOfBytesTransferred;
    // The batch call reports each operation's status in its OVERLAPPED;
    // turn it into the Win32 error code a single-packet call would give.
    const NTSTATUS status = static_cast<NTSTATUS>(e.lpOverlapped->Internal);
    item.error = status >= 0 ? 0 : RtlNtStatusToDosError(status);
    completed_io_.push_back(item);
  }
  return static_cast<int>(count);
}

bool MessagePumpForIO::DeliverCompleted() {
  bool delivered = false;
  // Only what is queued now: a handler may queue more (through
  // WaitForIOCompletion) and those wait for the next pass.
  for (size_t n = completed_io_.size(); n > 0 && !completed_io_.empty(); --n) {
    const IOItem item = completed_io_.front();
    completed_io_.pop_front();
    item.handler->OnIOCompleted(item.context, item.bytes_transferred, item.error);
    delivered = true;
  }
  return delivered;
}

bool MessagePumpForIO::DoNativeWork(bool busy) {
  bool did_work = DeliverCompleted();
  if (!busy) {
    busy_passes_ = 0;
    return did_work;
  }
  if (++busy_passes_ < kBusyPassesPerPoll) return did_work;
  busy_passes_ = 0;
  // A wake-up counts as work: a task may have arrived after the loop last
  // looked, and its poster saw this packet pending and sent no other.
  if (FetchIOItems(0) > 0) did_work = true;
  return DeliverCompleted() || did_work;
}

void MessagePumpForIO::WaitForWork(TimeTicks next_delayed) {
  if (!completed_io_.empty()) return;
  // Wake-ups are consumed here too; the loop looks at its tasks next.
  FetchIOItems(WaitTimeMs(next_delayed));
}

bool MessagePumpForIO::WaitForIOCompletion(DWORD timeout_ms, IOHandler* filter) {
  const TimeTicks deadline =
      timeout_ms == INFINITE ? TimeTicks() : TimeTicks::Now() + TimeDelta::FromMilliseconds(timeout_ms);
  for (size_t scanned = 0;;) {
    // Look through what has been fetched (and not looked at) for the first
    // completion of `filter`; the others keep their place.
    for (; scanned < completed_io_.size(); ++scanned) {
      if (completed_io_[scanned].handler != filter) continue;
      const IOItem item = completed_io_[scanned];
      completed_io_.erase(completed_io_.begin() + static_cast<std::ptrdiff_t>(scanned));
      item.handler->OnIOCompleted(item.context, item.bytes_transferred, item.error);
      return true;
    }
    // A wake-up consumed here needs no replacement: this wait runs inside
    // a task or a completion, and the loop looks at its task queue again
    // before it next blocks.
    const DWORD wait = deadline.is_null() ? INFINITE : WaitTimeMs(deadline);
    if (FetchIOItems(wait) == 0 && wait != INFINITE && TimeTicks::Now() >= deadline) return false;
  }
}

}  // namespace base
}  // namespace ks
