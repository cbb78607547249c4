#include "channel/channel_host.h"

#include "ipc/framework_messages.h"

namespace ks {
namespace channel {

using base::ChromeThread;

// Holds the host's delegate. Touched on EVENT only; reference-counted so
// that deliveries posted to EVENT can outlive the host.
class ChannelHost::DelegateSlot : public base::RefCountedThreadSafe<DelegateSlot> {
 public:
  std::unique_ptr<MessageDelegate> delegate;

 private:
  friend struct base::DefaultRefCountedThreadSafeTraits<DelegateSlot>;
  ~DelegateSlot() = default;
};

ChannelHost::ChannelHost() : delegate_slot_(new DelegateSlot) {}

ChannelHost::~ChannelHost() = default;

std::unique_ptr<ipc::Message> ChannelHost::NewRoutingMessage(int32_t peer_id, const ipc::MessageBuffer& buffer,
                                                             int32_t tag) {
  // Encoding the message copies the data already; a buffer whose flag and
  // tag are the ones to send needs no copy of its own first.
  if (!buffer.flag() && buffer.tag() == tag) return ipc::ChannelMsg_RoutingMessage::New(peer_id, buffer);
  const base::scoped_refptr<ipc::MessageBuffer> copy(new ipc::MessageBuffer(buffer.data().data(), buffer.data().size()));
  copy->set_tag(tag);
  return ipc::ChannelMsg_RoutingMessage::New(peer_id, *copy);
}

void ChannelHost::SetDelegate(std::unique_ptr<MessageDelegate> delegate, const char* from) {
  base::scoped_refptr<DelegateSlot> slot = delegate_slot_;
  if (ChromeThread::CurrentlyOn(ChromeThread::EVENT)) {
    slot->delegate = std::move(delegate);
    return;
  }
  // Refused when EVENT does not run: the new delegate then goes with the
  // task, and the slot keeps no delegate that could be called later.
  ChromeThread::PostTask(ChromeThread::EVENT, base::Location(from, __FILE__, __LINE__),
                         [slot, delegate = std::move(delegate)]() mutable { slot->delegate = std::move(delegate); });
}

void ChannelHost::PostMessageToDelegate(int32_t source, base::scoped_refptr<ipc::MessageBuffer> buffer,
                                        int32_t tag, const char* from) {
  base::scoped_refptr<DelegateSlot> slot = delegate_slot_;
  ChromeThread::PostTask(ChromeThread::EVENT, base::Location(from, __FILE__, __LINE__),
                         [slot, source, buffer = std::move(buffer), tag] {
                           if (slot->delegate) slot->delegate->OnMessage(source, buffer, tag);
                         });
}

void ChannelHost::PostEventToDelegate(int code, const char* from) {
  base::scoped_refptr<DelegateSlot> slot = delegate_slot_;
  ChromeThread::PostTask(ChromeThread::EVENT, base::Location(from, __FILE__, __LINE__), [slot, code] {
    if (slot->delegate) slot->delegate->OnChannelEvent(code);
  });
}

}  // namespace channel
}  // namespace ks
