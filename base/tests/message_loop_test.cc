// The message loop: ordering, delays, nesting, quitting, dropping, and the
// UI and IO pumps.
#include "base/message_loop.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/message_loop_proxy.h"
#include "base/thread.h"
#include "base/waitable_event.h"

namespace ks {
namespace base {
namespace {

// Records when it is destroyed, to see dropped tasks being destroyed.
struct DestructionFlag {
  // Stores only the pointer; the bool it points at must outlive the flag, since the destructor
  // writes through it.
  explicit DestructionFlag(bool* destroyed) : destroyed(destroyed) {}
  // Held through a shared_ptr, so this runs when the last owner goes: in these tests, the closure
  // that captured it.
  ~DestructionFlag() { *destroyed = true; }
  bool* destroyed;
};

TEST(MessageLoopTest, TasksRunInPostingOrder) {
  MessageLoop loop;
  std::vector<int> order;
  // Each closure captures its own copy of i, so the 50 records read 0 to 49 only if tasks run in
  // the order PostTask received them.
  for (int i = 0; i < 50; ++i) loop.PostTask(KS_FROM_HERE, [&order, i] { order.push_back(i); });
  // RunUntilIdle returns once the queue is empty, so no Quit task is needed here.
  loop.RunUntilIdle();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(MessageLoopTest, PostsFromAnotherThreadKeepTheirOrder) {
  MessageLoop loop;
  scoped_refptr<MessageLoopProxy> proxy = loop.message_loop_proxy();
  std::vector<int> order;
  constexpr int kCount = 2000;
  Thread poster("poster");
  ASSERT_TRUE(poster.Start());
  poster.task_runner()->PostTask(KS_FROM_HERE, [&] {
    // The proxy is used because these posts come from the poster thread; the reference captures
    // stay valid because loop.Run below returns only after the Quit task.
    for (int i = 0; i < kCount; ++i) proxy->PostTask(KS_FROM_HERE, [&order, i] { order.push_back(i); });
    // Posted after all kCount tasks from the same thread, so Quit runs only after they do;
    // MessageLoop::current() inside the task is this test's loop, since tasks run on the thread
    // that called Run.
    proxy->PostTask(KS_FROM_HERE, [] { MessageLoop::current()->Quit(); });
  });
  loop.Run();
  ASSERT_EQ(order.size(), static_cast<size_t>(kCount));
  // ASSERT stops at the first misplaced value instead of reporting up to 2000 failures.
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(order[i], i);
}

TEST(MessageLoopTest, DelayedTasksRunWhenDueInDueOrder) {
  MessageLoop loop;
  std::vector<std::string> order;
  // Taken before any posting, so first_ran_after counts from before the 30 ms delay began.
  const TimeTicks start = TimeTicks::Now();
  TimeDelta first_ran_after;
  // Posted first but due last; it quits, so Run returns only after all four tasks have run.
  loop.PostDelayedTask(KS_FROM_HERE, [&] { order.push_back("late"); loop.Quit(); },
                       TimeDelta::FromMilliseconds(60));
  loop.PostDelayedTask(KS_FROM_HERE, [&] {
    order.push_back("early");
    first_ran_after = TimeTicks::Now() - start;
  }, TimeDelta::FromMilliseconds(30));
  // Same 30 ms delay as the task above; the expected order needs equal due times to run in posting
  // order.
  loop.PostDelayedTask(KS_FROM_HERE, [&] { order.push_back("early2"); }, TimeDelta::FromMilliseconds(30));
  // Posted after the delayed tasks, yet expected first because it has no delay.
  loop.PostTask(KS_FROM_HERE, [&] { order.push_back("now"); });
  loop.Run();
  EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "early2", "late"}));
  // The bound sits one below the 30 ms delay, so a run measured at 29 ms still passes.
  EXPECT_GE(first_ran_after.InMilliseconds(), 29);
}

TEST(MessageLoopTest, QuitPostedBehindQueuedTasksRunsThemFirstAndDropsTheRest) {
  bool destroyed = false;
  std::vector<int> order;
  {
    MessageLoop loop;
    loop.PostTask(KS_FROM_HERE, [&] { order.push_back(1); });
    loop.PostTask(KS_FROM_HERE, [&] { order.push_back(2); });
    // The quit closure runs as an ordinary task, so the two tasks before it run and the task after
    // it does not.
    loop.PostTask(KS_FROM_HERE, loop.QuitClosure());
    auto flag = std::make_shared<DestructionFlag>(&destroyed);
    loop.PostTask(KS_FROM_HERE, [&order, flag] { order.push_back(3); });
    // After this reset the queued closure is the only owner of the flag, so `destroyed` turns true
    // exactly when that closure is destroyed.
    flag.reset();
    loop.Run();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(destroyed);  // still queued
  }
  // Destroying the loop destroyed the queued closure without running it, as the unchanged order
  // shows.
  EXPECT_TRUE(destroyed);  // dropped with the loop, never run
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(MessageLoopTest, ProxyOutlivesTheLoopAndRefusesPosts) {
  scoped_refptr<MessageLoopProxy> proxy;
  {
    MessageLoop loop;
    proxy = loop.message_loop_proxy();
    EXPECT_TRUE(proxy->RunsTasksOnCurrentThread());
    // While the loop lives, MessageLoopProxy::current on its thread returns the same proxy the
    // loop handed out.
    EXPECT_EQ(MessageLoopProxy::current(), proxy);
  }
  // Leaving the scope destroyed the loop, so this thread has no current loop, while the proxy is
  // still held.
  EXPECT_EQ(MessageLoop::current(), nullptr);
  bool destroyed = false;
  bool ran = false;
  auto flag = std::make_shared<DestructionFlag>(&destroyed);
  // A proxy whose loop is gone refuses the post and returns false.
  EXPECT_FALSE(proxy->PostTask(KS_FROM_HERE, [&ran, flag] { ran = true; }));
  flag.reset();
  // The rejected closure was the only owner after the reset, so this expects PostTask to have
  // destroyed it rather than kept it.
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(ran);
}

TEST(MessageLoopTest, NonNestableTasksWaitForTheOuterLoop) {
  MessageLoop loop;
  std::vector<std::string> order;
  loop.PostTask(KS_FROM_HERE, [&] {
    order.push_back("outer begins");
    // Posted from inside a running task, so the nested Run below passes over it; it waits until
    // control is back in the outer loop.
    loop.PostNonNestableTask(KS_FROM_HERE, [&] { order.push_back("non-nestable"); });
    loop.PostTask(KS_FROM_HERE, [&] { order.push_back("nestable"); });
    // Queued after "nestable", so the nested loop runs that task, then quits, leaving only the
    // non-nestable task queued.
    loop.PostTask(KS_FROM_HERE, loop.QuitClosure());  // quits the nested loop
    // Checked before the nested Run starts: while only the outer task is running, the loop does
    // not count as nested.
    EXPECT_FALSE(loop.IsNested());
    loop.Run();  // nested
    order.push_back("outer ends");
  });
  // The outer task stays inside the nested Run until the quit; RunUntilIdle then reaches the
  // deferred non-nestable task, which is why it comes after "outer ends".
  loop.RunUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"outer begins", "nestable", "outer ends", "non-nestable"}));
}

TEST(MessageLoopTest, PostTaskAndReplyRepliesOnTheCallersLoop) {
  MessageLoop loop;
  Thread worker("worker");
  ASSERT_TRUE(worker.Start());
  DWORD task_thread = 0, reply_thread = 0;
  // The task goes to the worker thread and the reply back to this thread's loop; Run below serves
  // the reply, which quits it.
  ASSERT_TRUE(worker.task_runner()->PostTaskAndReply(
      KS_FROM_HERE, [&] { task_thread = GetCurrentThreadId(); },
      [&] {
        reply_thread = GetCurrentThreadId();
        loop.Quit();
      }));
  loop.Run();
  EXPECT_EQ(task_thread, worker.thread_id());
  // Matching this thread's id shows the reply ran on the caller's loop, not on the worker.
  EXPECT_EQ(reply_thread, GetCurrentThreadId());
}

TEST(MessageLoopTest, PostTaskAndReplyNeedsALoopOnTheCaller) {
  Thread worker("worker");
  ASSERT_TRUE(worker.Start());
  ASSERT_EQ(MessageLoop::current(), nullptr);
  // With no loop on the calling thread there is nowhere to send the reply, so the call returns
  // false.
  EXPECT_FALSE(worker.task_runner()->PostTaskAndReply(KS_FROM_HERE, [] {}, [] {}));
}

// --- UI loop ------------------------------------------------------------

LRESULT CALLBACK CountingWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_APP) {
    // GWLP_USERDATA holds the address of the test's counter, stored by the test after the window
    // is created.
    ++*reinterpret_cast<int*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Quitting from inside the window procedure works because the UI loop is the current loop
    // while it dispatches messages.
    MessageLoop::current()->Quit();
    return 0;
  }
  // Every other message gets default handling.
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

TEST(MessageLoopTest, UiLoopDispatchesMessagesOfMessageOnlyWindows) {
  MessageLoop loop(MessageLoop::TYPE_UI);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = CountingWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KsMessageLoopTestWindow";
  RegisterClassW(&wc);
  // HWND_MESSAGE makes a message-only window, which is never shown; it belongs to this thread, so
  // messages posted to it land in the queue this UI loop pumps.
  HWND hwnd = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  int received = 0;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received));

  // A message posted from another thread wakes the waiting loop; the
  // window procedure quits it.
  Thread poster("poster");
  ASSERT_TRUE(poster.Start());
  // The post comes from another thread, so the loop must wake from its wait to dispatch WM_APP.
  poster.task_runner()->PostTask(KS_FROM_HERE, [hwnd] { PostMessageW(hwnd, WM_APP, 0, 0); });
  loop.Run();
  // Exactly one, since the procedure quits the loop on the first WM_APP.
  EXPECT_EQ(received, 1);

  // WM_QUIT ends Run, like a window program's message loop.
  PostQuitMessage(0);
  // Returns on the queued WM_QUIT, with no task or window procedure calling Quit.
  loop.Run();
  DestroyWindow(hwnd);
}

// --- IO loop ------------------------------------------------------------

// A connected pipe pair: `server` overlapped (for the loop), `client`
// plain (for the test to write to).
struct PipePair {
  explicit PipePair(const std::wstring& tag) {
    // The process id and tag make each name unique, so pairs "a" and "b" in one test, or tests in
    // other processes, don't collide.
    const std::wstring name = L"\\\\.\\pipe\\ks_message_loop_test." + std::to_wstring(GetCurrentProcessId()) +
                              L"." + tag;
    // The overlapped flag lets reads on this end complete through the IO loop; one instance,
    // 4096-byte buffers each way, 5000 ms default timeout.
    server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 5000, nullptr);
    // Opened without the overlapped flag, so the test's writes on this end complete before
    // WriteFile returns.
    client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~PipePair() {
    CloseHandle(client);
    CloseHandle(server);
  }
  void Write(const char* text) {
    DWORD written = 0;
    // strlen leaves out the terminating zero, so Write("bee") sends 3 bytes.
    WriteFile(client, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  }
  HANDLE server;
  HANDLE client;
};

class RecordingHandler : public IOHandler {
 public:
  // Called by the loop when an operation on a registered handle completes; bytes and error
  // describe that one operation.
  void OnIOCompleted(IOContext* context, DWORD bytes, DWORD error) override {
    // Each handler has a single context, so every completion it gets must point at its own.
    EXPECT_EQ(context, &context_);
    completions.push_back(bytes);
    last_error = error;
    // Lets a test end Run as soon as this handler's read completes.
    if (quit_on_completion) MessageLoop::current()->Quit();
  }
  bool StartRead(HANDLE file) {
    // The byte count pointer is null because an overlapped read reports its count later, with the
    // completion; at most 64 bytes go into buffer.
    const BOOL ok = ReadFile(file, buffer, sizeof(buffer), nullptr, &context_.overlapped);
    // An immediate finish and ERROR_IO_PENDING both count as a started read; any other error
    // returns false.
    return ok || GetLastError() == ERROR_IO_PENDING;
  }
  std::vector<DWORD> completions;
  DWORD last_error = 0;
  bool quit_on_completion = false;
  char buffer[64];

 private:
  // Its overlapped member is handed to ReadFile, so this handler has to stay alive until that
  // read's completion is collected.
  IOContext context_;
};

TEST(MessageLoopTest, IoLoopDeliversCompletionsToTheirHandlers) {
  MessageLoopForIO loop;
  ASSERT_EQ(MessageLoopForIO::current(), &loop);
  PipePair a(L"a"), b(L"b");
  ASSERT_NE(a.server, INVALID_HANDLE_VALUE);
  ASSERT_NE(b.client, INVALID_HANDLE_VALUE);
  RecordingHandler ha, hb;
  // Registering ties completions on a.server to ha; b.server goes to hb the same way.
  ASSERT_TRUE(loop.RegisterIOHandler(a.server, &ha));
  ASSERT_TRUE(loop.RegisterIOHandler(b.server, &hb));
  ASSERT_TRUE(ha.StartRead(a.server));
  ASSERT_TRUE(hb.StartRead(b.server));

  // b completes first, but a wait for a's completion takes only a's; b's
  // is kept for the loop.
  b.Write("bee");
  a.Write("a");
  // Waits up to 30 s for a completion that belongs to ha; hb's completion, which came first, is
  // held back rather than dispatched.
  ASSERT_TRUE(loop.WaitForIOCompletion(30000, &ha));
  // One completion of 1 byte: the "a" written above.
  EXPECT_EQ(ha.completions, std::vector<DWORD>{1});
  EXPECT_TRUE(hb.completions.empty());

  hb.quit_on_completion = true;
  // Run delivers the held-back completion to hb, which then quits the loop.
  loop.Run();
  EXPECT_EQ(hb.completions, std::vector<DWORD>{3});
  EXPECT_EQ(std::string(hb.buffer, 3), "bee");
  EXPECT_EQ(hb.last_error, 0u);
}

TEST(MessageLoopTest, WaitForIoCompletionTimesOut) {
  MessageLoopForIO loop;
  PipePair a(L"idle");
  RecordingHandler handler;
  ASSERT_TRUE(loop.RegisterIOHandler(a.server, &handler));
  ASSERT_TRUE(handler.StartRead(a.server));
  // Nothing was written, so the 20 ms wait ends with no completion and returns false.
  EXPECT_FALSE(loop.WaitForIOCompletion(20, &handler));
  // Cancel and collect the read before the handler goes.
  CancelIoEx(a.server, nullptr);
  // The cancelled read still yields one completion, counted below.
  ASSERT_TRUE(loop.WaitForIOCompletion(30000, &handler));
  EXPECT_EQ(handler.completions.size(), 1u);
}

TEST(MessageLoopTest, IoLoopStillRunsTasksPostedFromOtherThreads) {
  MessageLoopForIO loop;
  WaitableEvent done;
  Thread poster("poster");
  ASSERT_TRUE(poster.Start());
  scoped_refptr<MessageLoopProxy> proxy = loop.message_loop_proxy();
  int ran = 0;
  poster.task_runner()->PostTask(KS_FROM_HERE, [&] {
    // All 100 posts come from another thread, so the IO loop must notice tasks while it waits for
    // IO.
    for (int i = 0; i < 100; ++i) proxy->PostTask(KS_FROM_HERE, [&ran] { ++ran; });
    proxy->PostTask(KS_FROM_HERE, [] { MessageLoop::current()->Quit(); });
  });
  loop.Run();
  // All 100 ran before the quit task, which was posted after them.
  EXPECT_EQ(ran, 100);
}

}  // namespace
}  // namespace base
}  // namespace ks
