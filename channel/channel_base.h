// ChannelBase: what the channel hosts use of a framework channel, whether a
// server end (ServerChannel) or a client end (ClientChannel).
//
// A channel wraps one named-pipe channel (ipc::ChannelProxy) whose I/O runs
// on the IO named thread; it is its listener. The framework's own messages
// are all answered by filters on the IO thread, so nothing is handled by
// the listener callbacks here.
//
// Threads: channels are made, opened and closed on MAIN, where they are
// also destroyed (DeleteOnNamedThread). See each subclass for Send.
// Reference-counted (thread-safe): hosts, their pending lists and tasks in
// flight share channels.
#ifndef KS_CHANNEL_CHANNEL_BASE_H_
#define KS_CHANNEL_CHANNEL_BASE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/chrome_thread.h"
#include "base/ref_counted.h"
#include "channel/delete_on_named_thread.h"
#include "ipc/channel.h"
#include "ipc/message.h"

namespace ks {
namespace channel {

class MessageFilter;

class ChannelBase
    : public base::RefCountedThreadSafe<ChannelBase, DeleteOnNamedThread<ChannelBase, base::ChromeThread::MAIN>>,
      public ipc::Channel::Listener {
 public:
  // ipc::Channel::Listener, on MAIN: the filters handle everything.
  bool OnMessageReceived(const ipc::Message& message) override { return false; }
  void OnChannelConnected(int32_t peer_pid) override {}
  void OnChannelError() override {}

  // Opens the channel on `channel_id`; true on success.
  virtual bool Init(const std::string& channel_id) = 0;
  virtual bool Close() = 0;
  // The channel id it was opened with.
  virtual std::string GetChannelName() const = 0;
  // Its communication id (kNoId when unknown).
  virtual int32_t GetId() const = 0;
  // Takes the message whatever the result.
  virtual bool Send(std::unique_ptr<ipc::Message> message) = 0;
  virtual void AddFilter(MessageFilter* filter) = 0;
  virtual void RemoveFilter(MessageFilter* filter) = 0;

 protected:
  friend struct DeleteOnNamedThread<ChannelBase, base::ChromeThread::MAIN>;
  ChannelBase() = default;
  ~ChannelBase() override = default;
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_CHANNEL_BASE_H_
