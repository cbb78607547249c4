// ChannelHost: one side of a named service — the server that clients
// connect to (ServerChannelHost) or a client of one (ClientChannelHost).
//
// A host makes the connections, learns or assigns communication ids, sends
// application data as ChannelMsg_RoutingMessage, and hands what arrives to
// its MessageDelegate.
//
// Threads: Init, Close, Send and the host's bookkeeping run on MAIN, where
// the host is also destroyed; its filters run on IO and reach it through a
// HostLink; the delegate is called on EVENT only. RegisterMessageDelegate
// may be called from any thread (it moves to EVENT by itself).
//
// Ownership: reference-counted (thread-safe). The host owns its delegate;
// the delegate lives in a slot shared with the deliveries in flight to
// EVENT, so a delivery never reaches a delegate that was replaced.
#ifndef KS_CHANNEL_CHANNEL_HOST_H_
#define KS_CHANNEL_CHANNEL_HOST_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/chrome_thread.h"
#include "base/ref_counted.h"
#include "channel/channel_base.h"
#include "channel/delete_on_named_thread.h"
#include "ipc/message.h"
#include "ipc/message_buffer.h"

namespace ks {
namespace channel {

class ChannelHost
    : public base::RefCountedThreadSafe<ChannelHost, DeleteOnNamedThread<ChannelHost, base::ChromeThread::MAIN>> {
 public:
  // Receives what arrives at the host; called on EVENT only.
  class MessageDelegate {
   public:
    virtual ~MessageDelegate() = default;
    // Code 2: a client lost its connection to the server.
    virtual void OnChannelEvent(int code) = 0;
    // Application data from communication id `source`.
    virtual void OnMessage(int32_t source, base::scoped_refptr<ipc::MessageBuffer> buffer, int32_t tag) = 0;
  };

  // A snapshot of a host's channels (on a server, its clients in id order).
  class Iterator {
   public:
    explicit Iterator(std::vector<base::scoped_refptr<ChannelBase>> channels) : channels_(std::move(channels)) {}
    // The next channel, or null at the end.
    ChannelBase* Next() { return at_ < channels_.size() ? channels_[at_++].get() : nullptr; }

   private:
    std::vector<base::scoped_refptr<ChannelBase>> channels_;
    size_t at_ = 0;
  };

  // MAIN. Connects (or starts serving) the service `service_name`.
  virtual bool Init(const std::string& service_name) = 0;
  // MAIN. Closes every connection; nothing reaches the delegate after the
  // deliveries already under way.
  virtual void Close() = 0;
  // MAIN. Delete the iterator with DeleteIterator.
  virtual Iterator* CreateIterator() = 0;
  void DeleteIterator(Iterator* iterator) { delete iterator; }
  // This endpoint's communication id, kNoId when it has none.
  virtual int32_t GetId() = 0;
  virtual std::string GetChannelName() = 0;
  // Any thread. Replaces (and deletes) the delegate, on EVENT; null only
  // removes it.
  virtual void RegisterMessageDelegate(std::unique_ptr<MessageDelegate> delegate) = 0;
  // MAIN. Sends a copy of `buffer`'s data to `target` (kServerTarget,
  // kAllClients or a client's id). False when the target is this endpoint,
  // the buffer is missing or empty, or nothing could be sent.
  virtual bool Send(int32_t target, base::scoped_refptr<ipc::MessageBuffer> buffer, int32_t tag) = 0;

 protected:
  friend struct DeleteOnNamedThread<ChannelHost, base::ChromeThread::MAIN>;
  ChannelHost();
  virtual ~ChannelHost();

  // A ChannelMsg_RoutingMessage carrying a copy of `buffer`'s data with
  // flag false and `tag`; null when it cannot be encoded.
  static std::unique_ptr<ipc::Message> NewRoutingMessage(int32_t peer_id, const ipc::MessageBuffer& buffer,
                                                         int32_t tag);

  // The delegate's side, shared by both hosts; `from` names the operation
  // in the posted task's location. Any thread.
  void SetDelegate(std::unique_ptr<MessageDelegate> delegate, const char* from);
  void PostMessageToDelegate(int32_t source, base::scoped_refptr<ipc::MessageBuffer> buffer, int32_t tag,
                             const char* from);
  void PostEventToDelegate(int code, const char* from);

 private:
  class DelegateSlot;
  const base::scoped_refptr<DelegateSlot> delegate_slot_;
};

}  // namespace channel
}  // namespace ks

#endif  // KS_CHANNEL_CHANNEL_HOST_H_
