#include "base/message_pump_io.h"

#include <cstdlib>

#include "base/time_ticks.h"

namespace ks {
namespace base {

namespace {
// Completions delivered per DoNativeWork before tasks get their turn again.
constexpr int kMaxCompletionsPerPass = 16;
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

bool MessagePumpForIO::GetIOItem(DWORD timeout_ms, IOItem* item) {
  DWORD bytes = 0;
  ULONG_PTR key = 0;
  OVERLAPPED* overlapped = nullptr;
  const BOOL ok = GetQueuedCompletionStatus(port_, &bytes, &key, &overlapped, timeout_ms);
  if (!overlapped) {
    // Nothing dequeued (time-out), or a wake-up packet.
    if (ok && key == reinterpret_cast<ULONG_PTR>(this)) {
      have_work_.store(0, std::memory_order_release);
      item->handler = nullptr;
      return true;
    }
    return false;
  }
  item->handler = reinterpret_cast<IOHandler*>(key);
  item->context = CONTAINING_RECORD(overlapped, IOContext, overlapped);
  item->bytes_transferred = bytes;
  item->error = ok ? 0 : GetLastError();
  return true;
}

void MessagePumpForIO::Deliver(const IOItem& item) {
  item.handler->OnIOCompleted(item.context, item.bytes_transferred, item.error);
}

bool MessagePumpForIO::DoNativeWork() {
  int delivered = 0;
  while (!completed_io_.empty() && delivered < kMaxCompletionsPerPass) {
    IOItem item = completed_io_.front();
    completed_io_.pop_front();
    Deliver(item);
    ++delivered;
  }
  bool woken = false;
  IOItem item;
  while (delivered < kMaxCompletionsPerPass && GetIOItem(0, &item)) {
    if (!item.handler) {
      // A wake-up: a task may have arrived after the loop last looked, and
      // its poster saw this packet pending and sent no other. Report work
      // so the loop looks at its tasks again before it blocks.
      woken = true;
      continue;
    }
    Deliver(item);
    ++delivered;
  }
  return delivered > 0 || woken;
}

void MessagePumpForIO::WaitForWork(TimeTicks next_delayed) {
  if (!completed_io_.empty()) return;
  IOItem item;
  if (GetIOItem(WaitTimeMs(next_delayed), &item) && item.handler) Deliver(item);
}

bool MessagePumpForIO::WaitForIOCompletion(DWORD timeout_ms, IOHandler* filter) {
  for (auto it = completed_io_.begin(); it != completed_io_.end(); ++it) {
    if (it->handler == filter) {
      IOItem item = *it;
      completed_io_.erase(it);
      Deliver(item);
      return true;
    }
  }
  const TimeTicks deadline =
      timeout_ms == INFINITE ? TimeTicks() : TimeTicks::Now() + TimeDelta::FromMilliseconds(timeout_ms);
  for (;;) {
    IOItem item;
    if (!GetIOItem(deadline.is_null() ? INFINITE : WaitTimeMs(deadline), &item)) return false;
    if (item.handler == filter) {
      Deliver(item);
      return true;
    }
    // A wake-up consumed here needs no replacement: this wait runs inside
    // a task or a completion, and the loop looks at its task queue again
    // before it next blocks.
    if (item.handler) completed_io_.push_back(item);
  }
}

}  // namespace base
}  // namespace ks

