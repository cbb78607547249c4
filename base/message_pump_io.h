// The pump of an IO loop: tasks and timers, plus the completions of
// overlapped I/O on handles registered with its completion port.
//
// Thread: everything but ScheduleWork runs on the loop thread. Completion
// packets carry the registered IOHandler as their key; wake-ups carry the
// pump itself and no OVERLAPPED.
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
  bool DoNativeWork() override;
  void WaitForWork(TimeTicks next_delayed) override;

 private:
  struct IOItem {
    IOHandler* handler;
    IOContext* context;
    DWORD bytes_transferred;
    DWORD error;
  };

  // Takes one packet from the port; false on time-out. A wake-up packet is
  // consumed here and reported as an item without handler.
  bool GetIOItem(DWORD timeout_ms, IOItem* item);
  void Deliver(const IOItem& item);

  HANDLE port_;
  // 1 while a wake-up packet is in the port, so posts do not flood it.
  std::atomic<int> have_work_{0};
  // Completions taken out of the port by WaitForIOCompletion for another
  // handler, waiting for their turn.
  std::deque<IOItem> completed_io_;
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_MESSAGE_PUMP_IO_H_
