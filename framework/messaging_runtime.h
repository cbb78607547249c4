// Starting and stopping the named threads the messaging framework runs on
// (MAIN, EVENT and IO), once per process, for the exported functions.
//
// The state is one flag under one lock, both process-wide and never
// destroyed; the lock is held while threads start or stop. Any thread
// except the named threads themselves.
#ifndef KS_FRAMEWORK_MESSAGING_RUNTIME_H_
#define KS_FRAMEWORK_MESSAGING_RUNTIME_H_

namespace ks {
namespace framework {

// Starts the runtime and MAIN, EVENT and IO unless that was done already;
// true when it has been. Threads started before a failure stay started.
bool StartMessagingRuntime();
// Stops EVENT, MAIN and IO (in that order) and the runtime, if started.
void StopMessagingRuntime();

}  // namespace framework
}  // namespace ks

#endif  // KS_FRAMEWORK_MESSAGING_RUNTIME_H_
