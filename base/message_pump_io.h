// The pump of an IO loop: tasks and timers, plus the completions of
// overlapped I/O on handles registered with its completion port.
//
// Thread: everything but ScheduleWork runs on the loop thread. Completion
// packets carry the registered IOHandler as their key; wake-ups carry the
// pump itself and no OVERLAPPED.
//
// Cost model: taking packets from the port is a system call, and asking an
// empty port is among the dearest there are, so packets are taken in
// batches, and the port is only polled without waiting while tasks keep the
// loop busy (every few passes, so completions are not starved). An idle
// loop takes its packets in the one blocking call it makes anyway.
#ifndef KS_BASE_MESSAGE_PUMP_IO_H_
#define KS_BASE_MESSAGE_PUMP_IO_H_

#include <atomic>
#include <deque>

#include "base/io_handler.h"
#include "base/message_pump.h"

namespace ks {
namespace base {

class MessagePumpForIO : public MessagePump {
 public:
  MessagePumpForIO();
  ~MessagePumpForIO() override;

  void ScheduleWork() override;

  // Associates `file` (opened for overlapped I/O) with the port; its
  // completions go to `handler`. False when the system refuses.
  bool RegisterIOHandler(HANDLE file, IOHandler* handler);

  // Waits up to `timeout_ms` (INFINITE: no limit) for the next completion
  // belonging to `filter` and delivers it; completions for other handlers
  // that arrive meanwhile are kept and delivered later, in order. True when
  // one of `filter`'s completions was delivered.
  bool WaitForIOCompletion(DWORD timeout_ms, IOHandler* filter);

 protected:
  bool DoNativeWork(bool busy) override;
  void WaitForWork(TimeTicks next_delayed) override;

 private:
  struct IOItem {
    IOHandler* handler;  // null for a wake-up
    IOContext* context;
    DWORD bytes_transferred;
    DWORD error;
  };

  // Moves up to a batch of packets from the port to completed_io_, waiting
  // at most `timeout_ms` for the first. Returns how many arrived (wake-ups
  // are consumed here and counted, but not queued).
  int FetchIOItems(DWORD timeout_ms);
  // Delivers queued completions; true when it delivered any.
  bool DeliverCompleted();

  HANDLE port_;
  // 1 while a wake-up packet is in the port, so posts do not flood it.
  std::atomic<int> have_work_{0};
  // Completions taken from the port and not yet delivered, in order.
  std::deque<IOItem> completed_io_;
  // Consecutive busy passes since the port was last polled.
  int busy_passes_ = 0;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_MESSAGE_PUMP_IO_H_
