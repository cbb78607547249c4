// Sender: something that messages can be sent through. Send takes
// ownership of the message whatever the result.
#ifndef KS_IPC_SENDER_H_
#define KS_IPC_SENDER_H_

#include <memory>

#include "ipc/message.h"

namespace ks {
namespace ipc {

class Sender {
 public:
  virtual bool Send(std::unique_ptr<Message> message) = 0;

 protected:
  virtual ~Sender() = default;
};

}  // namespace ipc
}  // namespace ks

#endif  // KS_IPC_SENDER_H_
