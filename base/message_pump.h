// MessagePump: the waiting half of a message loop. Internal to the message
// loop; one pump per loop, living on the loop's thread.
//
// Run() alternates between the loop's work (tasks, delayed tasks, idle
// work) and the pump's native events (window messages, I/O completions),
// and blocks in WaitForWork() when neither has anything to do. Run() may be
// re-entered from inside a task (a nested loop); each Run returns when the
// delegate says its level should quit.
#ifndef KS_BASE_MESSAGE_PUMP_H_
#define KS_BASE_MESSAGE_PUMP_H_

#include "base/time_ticks.h"

namespace ks {
namespace base {

class MessagePump {
 public:
  class Delegate {
   public:
    // Runs ready immediate tasks; true when it ran any.
    virtual bool DoWork() = 0;
    // Runs a due delayed task; true when it ran one. Sets *next to when the
    // next delayed task is due (null when there is none).
    virtual bool DoDelayedWork(TimeTicks* next) = 0;
    // Called when nothing else was ready; true when it found work.
    virtual bool DoIdleWork() = 0;
    // True when the innermost Run should return.
    virtual bool ShouldQuit() const = 0;

   protected:
    ~Delegate() = default;
  };

  MessagePump() = default;
  virtual ~MessagePump() = default;
  MessagePump(const MessagePump&) = delete;
  MessagePump& operator=(const MessagePump&) = delete;

  // Loop thread.
  void Run(Delegate* delegate);

  // Any thread: wakes a waiting Run so it looks for new tasks.
  virtual void ScheduleWork() = 0;

 protected:
  // Loop thread. Handles native events that are ready without waiting;
  // true when it handled any. `busy` says DoWork just ran tasks: a pump
  // whose check for events is costly may skip it when the loop is about
  // to wait anyway (WaitForWork then picks the events up).
  virtual bool DoNativeWork(bool busy) = 0;
  // Loop thread. Blocks until ScheduleWork, a native event, or
  // `next_delayed` (null: no time limit); may handle the event that woke it.
  virtual void WaitForWork(TimeTicks next_delayed) = 0;

  // Milliseconds to wait until `next_delayed` (INFINITE when null).
  static unsigned long WaitTimeMs(TimeTicks next_delayed);
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_MESSAGE_PUMP_H_
