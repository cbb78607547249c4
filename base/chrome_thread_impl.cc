#include "base/chrome_thread_impl.h"

namespace ks {
namespace base {

ChromeThreadImpl::ChromeThreadImpl(ChromeThread::ID id)
    : Thread(ChromeThread::GetThreadName(id)), identifier_(id) {
  ChromeThread::RegisterThread(id, this);
}

ChromeThreadImpl::~ChromeThreadImpl() {
  Stop();
  ChromeThread::UnregisterThread(identifier_, this);
}

void ChromeThreadImpl::Init() {
  // Published before the delegate runs, so its Init may already post to
  // and ask about named threads, this one included.
  ChromeThread::PublishLoop(identifier_, this, message_loop(), task_runner());
  if (ChromeThreadDelegate* delegate = ChromeThread::GetDelegate(identifier_)) delegate->Init();
}

void ChromeThreadImpl::CleanUp() {
  if (ChromeThreadDelegate* delegate = ChromeThread::GetDelegate(identifier_)) delegate->CleanUp();
  ChromeThread::UnpublishLoop(identifier_, message_loop());
}

}  // namespace base
}  // namespace ks
