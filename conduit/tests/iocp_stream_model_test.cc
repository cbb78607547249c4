// The completion-port TCP model against peers of the test's own (raw
// blocking sockets) and against itself.
#include <gtest/gtest.h>

#include <errno.h>

#include <memory>
#include <string>

#include "conduit/conduit.h"
#include "conduit_test_util.h"

namespace {

using conduit_test::Event;
using conduit_test::Frame;
using conduit_test::kWaitMs;
using conduit_test::ListenerPort;
using conduit_test::RawClient;
using conduit_test::Recorder;

// Identifier value that Connect and Listen return on failure (all bits set); the tests compare
// every returned id against it.
const unsigned long kFail = 0xFFFFFFFFul;
const unsigned long kQuiet = 600000;  // a monitor period that never elapses in a test

// One connect / echo / disconnect, so that the threads and handles the
// system creates on first use exist before a handle count is taken.
void WarmUp(KtIocpSockStreamModel& model, unsigned short port) {
  // Left allocated on purpose: a late echo may still arrive after the
  // disconnect.
  Recorder* client = new Recorder;
  // Event 3 ends the connect attempt, so the send is issued only after it, against whatever echoes
  // on `port`.
  const unsigned long id = model.Connect("127.0.0.1", port, &Recorder::Callback, client, kWaitMs, nullptr, 0,
                                         KtSockStreamParser::DefaultParser());
  ASSERT_TRUE(client->WaitCount(3, 1, id));
  model.Send(id, "w", 1, nullptr);
  // Event 1 is the completion of the send; the echo may come back later, which is why the recorder
  // is never freed.
  ASSERT_TRUE(client->WaitCount(1, 1, id));
  model.Disconnect(id);
  // Gives the disconnect time to finish, so its handles are gone before the caller takes a
  // baseline handle count.
  Sleep(300);
}

// Member order matters: winsock_ is built first, and the recorders come before model_. Members are
// destroyed in reverse order, so the model is destroyed first, while its callbacks' recorders and
// Winsock still exist.
class IocpModelTest : public ::testing::Test {
 protected:
  // A framed echo listener on 127.0.0.1; returns its port.
  unsigned short StartEcho(unsigned long pool = 4, bool fixed = false, unsigned long period = kQuiet,
                           const KtSockStreamParser& parser = KtSockStreamParser::DefaultParser()) {
    // The echo happens on the pool thread for every event 0, before the event is recorded, so a
    // client may see its echo before the server's recorder lists the data.
    server_.on_event = [this](const Event& e) {
      if (e.code == 0) model_.Send(e.id, e.data.data(), static_cast<unsigned>(e.data.size()), nullptr);
    };
    // Port 0 lets the system choose a free port; pool, fixed and period go straight to the model,
    // and the tests below vary them.
    listener_ = model_.Listen("127.0.0.1", 0, &Recorder::Callback, &server_, pool, fixed, period, parser);
    EXPECT_NE(kFail, listener_);
    // Reads the port the listener was actually bound to, since 0 was asked for.
    return ListenerPort(model_, listener_);
  }

  unsigned long ConnectClient(unsigned short port, unsigned long timeout = kWaitMs,
                              const KtSockStreamParser& parser = KtSockStreamParser::DefaultParser()) {
    // All client connections of a test share client_, so the tests filter events by id where it
    // matters.
    return model_.Connect("127.0.0.1", port, &Recorder::Callback, &client_, timeout, nullptr, 0, parser);
  }

  conduit_test::WinsockScope winsock_;
  Recorder server_;
  Recorder client_;
  KtIocpSockStreamModel model_;
  unsigned long listener_ = kFail;
};

TEST_F(IocpModelTest, EchoRoundTripWithAddresses) {
  const unsigned short port = StartEcho();
  const unsigned long id = ConnectClient(port);
  ASSERT_NE(kFail, id);
  // Event 3 with error 0 means the outgoing connect succeeded.
  ASSERT_TRUE(client_.WaitCount(3, 1, id));
  EXPECT_EQ(0, client_.Of(3)[0].error);
  ASSERT_EQ(0, model_.Send(id, "hello", 5, nullptr));
  ASSERT_TRUE(client_.WaitCount(0, 1, id));
  EXPECT_EQ("hello", client_.Of(0)[0].data);
  EXPECT_TRUE(client_.Of(0)[0].valid);

  // Event 2 is the server side's accept; its id names the accepted connection within the same
  // model.
  ASSERT_TRUE(server_.WaitCount(2, 1));
  const unsigned long server_id = server_.Of(2)[0].id;
  KtOnlyReadINetAddress peer, local, server_peer;
  ASSERT_TRUE(model_.GetPeerAddress(id, peer));
  ASSERT_TRUE(model_.GetLocalAddress(id, local));
  ASSERT_TRUE(model_.GetPeerAddress(server_id, server_peer));
  EXPECT_STREQ("127.0.0.1", peer.Address());
  EXPECT_EQ(port, peer.Port());
  EXPECT_STREQ("127.0.0.1", server_peer.Address());
  // Both ends of one connection: the server's view of the peer port is the client's local port.
  EXPECT_EQ(local.Port(), server_peer.Port());
}

TEST_F(IocpModelTest, ConnectToClosedPortFailsThenIdIsUnknown) {
  // Connect still returns an id for an unreachable port; the failure only arrives later, as the
  // error of event 3.
  const unsigned long id = ConnectClient(conduit_test::ClosedPort());
  ASSERT_NE(kFail, id);
  ASSERT_TRUE(client_.WaitCount(3, 1, id));
  const int error = client_.Of(3)[0].error;
  EXPECT_TRUE(error == 1225 || error == 10061) << error;  // refused
  // After a failed connect the id is released, so Send rejects it like an unknown identifier.
  EXPECT_EQ(-1, model_.Send(id, "x", 1, nullptr));
  EXPECT_EQ(10038, DARULastError());
}

// A listener whose backlog is full drops further SYNs, so a connect to it
// never completes: the model's timer ends it.
class FullBacklogListener {
 public:
  // Backlog 0 plus four fillers that are never accepted fill the accept queue, so further connects
  // to this port get no answer.
  FullBacklogListener() {
    s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = inet_addr("127.0.0.1");
    // sa has port 0, so bind takes any free port, and getsockname then reads it back.
    bind(s_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    listen(s_, 0);
    int len = sizeof(sa);
    getsockname(s_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    for (int i = 0; i < 4; ++i) {
      SOCKET f = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      u_long on = 1;
      ioctlsocket(f, FIONBIO, &on);
      // A non-blocking connect returns at once; its handshake completes in the kernel queue
      // because nobody accepts.
      connect(f, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
      filler_sockets_.push_back(f);
    }
    Sleep(200);  // let the fillers' handshakes land in the queue
  }
  // Closing the fillers and then the listener ends the handshakes they hold.
  ~FullBacklogListener() {
    for (SOCKET f : filler_sockets_) closesocket(f);
    closesocket(s_);
  }
  unsigned short port() const { return port_; }

 private:
  SOCKET s_;
  unsigned short port_;
  std::vector<SOCKET> filler_sockets_;
};

TEST_F(IocpModelTest, ConnectTimesOutAgainstSilentPeer) {
  FullBacklogListener silent;
  size_t finished = 0;
  // Both a 400 ms timeout and 0 are expected to end with the same timeout error in event 3.
  for (unsigned long timeout : {400ul, 0ul}) {
    // (The second connect may reuse the first one's released object, and
    // with it the identifier: count all events 3.)
    const unsigned long id = ConnectClient(silent.port(), timeout);
    ASSERT_NE(kFail, id);
    // finished counts events 3 of any id, because a reused identifier would make a per-id count
    // ambiguous.
    ASSERT_TRUE(client_.WaitCount(3, ++finished)) << timeout;
    EXPECT_EQ(id, client_.Of(3).back().id);
    EXPECT_EQ(10060, client_.Of(3).back().error);
    EXPECT_EQ(-1, model_.Send(id, "x", 1, nullptr));
    EXPECT_EQ(10038, DARULastError());
  }
  // The cancelled connects complete later without a second event 3.
  EXPECT_FALSE(client_.WaitCount(3, 3, 0, 500));
}

TEST_F(IocpModelTest, LargeMessageArrivesAsOneEvent) {
  const unsigned short port = StartEcho();
  const unsigned long id = ConnectClient(port);
  std::string big(300000, '\0');
  // i*7 plus i>>9 (which changes every 512 bytes) makes neighbouring bytes and blocks differ, so a
  // shifted or reordered piece would not compare equal.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 9));
  ASSERT_EQ(0, model_.Send(id, big.data(), static_cast<unsigned>(big.size()), nullptr));
  ASSERT_TRUE(server_.WaitCount(0, 1));
  ASSERT_TRUE(client_.WaitCount(0, 1, id));
  // Exactly one event 0: the 300000 bytes are reassembled into a single message however TCP splits
  // them.
  EXPECT_EQ(1u, server_.Of(0).size());
  EXPECT_TRUE(server_.Of(0)[0].data == big);
  EXPECT_TRUE(client_.Of(0)[0].data == big);
}

TEST_F(IocpModelTest, BackToBackSendsKeepOrderAndUserValues) {
  const unsigned short port = StartEcho();
  const unsigned long id = ConnectClient(port);
  const int kCount = 200;
  // Sent before the connect has finished: they wait for it.
  for (int i = 1; i <= kCount; ++i) {
    // Padding varies with i*37 % 3000; for example, i = 100 gives 3700 % 3000 = 700 bytes of 'p'.
    const std::string m = "message " + std::to_string(i) + std::string(i * 37 % 3000, 'p');
    // The send's user value is i itself, cast to a pointer; event 1 returns it, so order and
    // matching can be checked.
    ASSERT_EQ(0, model_.Send(id, m.data(), static_cast<unsigned>(m.size()), reinterpret_cast<void*>(i)));
  }
  // One event 1 per send (its completion) and one event 0 per echo; comparing by index proves both
  // orders.
  ASSERT_TRUE(client_.WaitCount(1, kCount, id));
  ASSERT_TRUE(client_.WaitCount(0, kCount, id));
  const std::vector<Event> sent = client_.Of(1, id);
  const std::vector<Event> echoed = client_.Of(0, id);
  for (int i = 1; i <= kCount; ++i) {
    EXPECT_EQ(reinterpret_cast<void*>(i), sent[i - 1].send_user);
    EXPECT_EQ(0, sent[i - 1].error);
    EXPECT_EQ("message " + std::to_string(i) + std::string(i * 37 % 3000, 'p'), echoed[i - 1].data);
  }
  // Event 3 came before any event 1.
  const std::vector<Event> all = client_.All();
  ASSERT_FALSE(all.empty());
  // The first event recorded at all is the connect's event 3, even though every send was queued
  // earlier.
  EXPECT_EQ(3, all[0].code);
}

TEST_F(IocpModelTest, UnframedTrafficIsRaw) {
  // EmptyParser frames nothing, so the payload may arrive split over several events 0; the
  // predicate joins them.
  KtSockStreamParser& raw = KtSockStreamParser::EmptyParser();
  listener_ = model_.Listen("127.0.0.1", 0, &Recorder::Callback, &server_, 2, false, kQuiet, raw);
  RawClient peer;
  ASSERT_TRUE(peer.Connect(ListenerPort(model_, listener_)));
  ASSERT_TRUE(peer.SendAll("plain bytes"));
  ASSERT_TRUE(server_.WaitUntil([](const std::vector<Event>& ev) {
    std::string got;
    for (const Event& e : ev) got += e.code == 0 ? e.data : "";
    return got == "plain bytes";
  }));
  const unsigned long id = server_.Of(2)[0].id;
  // With the raw parser the reply leaves unframed, so the peer reads exactly its 9 bytes.
  ASSERT_EQ(0, model_.Send(id, "raw reply", 9, nullptr));
  std::string reply;
  ASSERT_TRUE(peer.ReadExactly(9, &reply));
  EXPECT_EQ("raw reply", reply);
}

TEST_F(IocpModelTest, PeerCloseGivesEvent4AndRecyclesTheSocket) {
  // One accept socket only, ever: the second client can only be served by
  // the first connection's recycled socket.
  const unsigned short port = StartEcho(1, true);
  RawClient first, second;
  ASSERT_TRUE(first.Connect(port));
  ASSERT_TRUE(server_.WaitCount(2, 1));
  const unsigned long first_id = server_.Of(2)[0].id;

  // The TCP handshake succeeds without an accept posted, so Connect returns true while the model
  // sees nothing.
  ASSERT_TRUE(second.Connect(port));  // completes in the kernel's backlog
  // No second event 2 while the only accept socket is busy.
  EXPECT_FALSE(server_.WaitCount(2, 2, 0, 500));

  // A graceful close by the peer shows up as event 4 with error 0.
  first.Close();
  ASSERT_TRUE(server_.WaitCount(4, 1));
  EXPECT_EQ(first_id, server_.Of(4)[0].id);
  EXPECT_EQ(0, server_.Of(4)[0].error);

  // The second accept reuses the first connection's object, so it reports the same id.
  ASSERT_TRUE(server_.WaitCount(2, 2));
  EXPECT_EQ(first_id, server_.Of(2)[1].id);  // same object, same socket
  ASSERT_TRUE(second.SendAll(Frame("again")));
  std::string echo;
  // The model echoes the payload framed again with flags 0, which gives exactly the bytes the peer
  // sent.
  ASSERT_TRUE(second.ReadExactly(Frame("again").size(), &echo));
  EXPECT_EQ(Frame("again"), echo);
}

TEST_F(IocpModelTest, LocalDisconnectRaisesNothingAndPeerSeesClose) {
  const unsigned short port = StartEcho();
  RawClient peer;
  ASSERT_TRUE(peer.Connect(port));
  ASSERT_TRUE(server_.WaitCount(2, 1));
  const unsigned long id = server_.Of(2)[0].id;
  // A local Disconnect ends the connection for the peer; the id is released at once, and no event
  // 4 follows (checked for 300 ms).
  ASSERT_EQ(0, model_.Disconnect(id));
  EXPECT_TRUE(peer.WaitClosed());
  EXPECT_EQ(-1, model_.Send(id, "x", 1, nullptr));
  EXPECT_EQ(10038, DARULastError());
  EXPECT_FALSE(server_.WaitCount(4, 1, 0, 300));
}

TEST_F(IocpModelTest, PoolSizeZeroNeverAccepts) {
  // Pool 0 with a 50 ms monitor period: the kernel completes the handshake, yet no accept ever
  // happens within 800 ms.
  const unsigned short port = StartEcho(0, false, 50);
  RawClient peer;
  ASSERT_TRUE(peer.Connect(port));
  ASSERT_TRUE(peer.SendAll(Frame("anyone?")));
  EXPECT_FALSE(server_.WaitCount(2, 1, 0, 800));
}

TEST_F(IocpModelTest, UnknownIdentifiersFailWith10038) {
  const unsigned long bogus = 0x12345678;
  KtOnlyReadINetAddress address;
  // DARULastError prefers a nonzero errno (see the next test), so errno is cleared before each
  // call to keep a stale value from supplying the expected error.
  errno = 0;
  EXPECT_EQ(-1, model_.Send(bogus, "x", 1, nullptr));
  EXPECT_EQ(10038, DARULastError());
  errno = 0;
  EXPECT_EQ(-1, model_.Disconnect(bogus));
  EXPECT_EQ(10038, DARULastError());
  errno = 0;
  EXPECT_EQ(-1, model_.ShutdownListening(bogus));
  EXPECT_EQ(10038, DARULastError());
  errno = 0;
  EXPECT_FALSE(model_.GetPeerAddress(bogus, address));
  EXPECT_EQ(10038, DARULastError());
  // A failed address lookup leaves the address object in its default state.
  EXPECT_EQ(0, address.Port());
  EXPECT_STREQ("", address.Address());
}

// A nonzero errno wins; with errno 0 the value comes from GetLastError.
TEST(DARULastErrorTest, FallsBackToGetLastError) {
  errno = 0;
  SetLastError(1234);
  EXPECT_EQ(1234, DARULastError());
  errno = 10054;
  EXPECT_EQ(10054, DARULastError());
}

TEST_F(IocpModelTest, InvalidArgumentsFail) {
  // An unparsable address fails synchronously with no id, and no event is raised.
  EXPECT_EQ(kFail, model_.Connect("not an address", 80, &Recorder::Callback, &client_, 1000, nullptr, 0,
                                  KtSockStreamParser::DefaultParser()));
  EXPECT_EQ(10022, DARULastError());
  // A port range whose low end is above its high end is rejected.
  EXPECT_EQ(-1, model_.SpecConnectOutPortRange(2000, 1000, nullptr));
  const unsigned short port = StartEcho();
  // The port is taken.
  EXPECT_EQ(kFail, model_.Listen("127.0.0.1", port, &Recorder::Callback, &server_, 1, false, kQuiet,
                                 KtSockStreamParser::DefaultParser()));
  EXPECT_EQ(10048, DARULastError());
}

TEST_F(IocpModelTest, OutgoingPortRange) {
  const unsigned short port = StartEcho();
  // ClosedPort supplies a port that is free at this moment; a range of that single port forces the
  // client's local port.
  const unsigned short local_port = conduit_test::ClosedPort();
  ASSERT_EQ(0, model_.SpecConnectOutPortRange(local_port, local_port, nullptr));
  const unsigned long id = ConnectClient(port);
  ASSERT_TRUE(client_.WaitCount(3, 1, id));
  ASSERT_EQ(0, client_.Of(3)[0].error);
  KtOnlyReadINetAddress local;
  ASSERT_TRUE(model_.GetLocalAddress(id, local));
  EXPECT_EQ(local_port, local.Port());
}

TEST_F(IocpModelTest, ShutdownListeningStopsAccepting) {
  const unsigned short port = StartEcho();
  ASSERT_EQ(0, model_.ShutdownListening(listener_));
  // The first ShutdownListening releases the id, so the second call treats it as unknown.
  EXPECT_EQ(-1, model_.ShutdownListening(listener_));
  EXPECT_EQ(10038, DARULastError());
  RawClient peer;
  // With the listener gone, the raw connect is refused.
  EXPECT_FALSE(peer.Connect(port));
}

// Peers that send frames which can never be valid lose their connection
// with the documented error; nothing of the bad frame is delivered.
TEST_F(IocpModelTest, ImpossibleFramesBreakTheConnection) {
  // A private parser with a 1 MiB limit, so the second case's announced length exceeds it;
  // accepted connections use this parser as shown by the later inheritance test.
  std::unique_ptr<KtSockStreamParser> parser(KtSockStreamParser::DefaultParser().CreateParser());
  parser->SetMaxFrameLength(1 << 20);
  const unsigned short port = StartEcho(4, false, kQuiet, *parser);
  struct Case {
    std::string bytes;
    int error;
  } cases[] = {
      {Frame("fine") + std::string("\x05\0\0\0\0\0\0\0zzzzz", 13), KtSockStreamParser::kErrorShortFrame},
      {std::string("\x01\0\x20\0\0\0\0\0", 8), KtSockStreamParser::kErrorFrameTooLong},  // 2 MiB announced
  };
  // closes counts events 4 across both peers, so the second case waits for a total of 2.
  size_t closes = 0;
  for (const Case& c : cases) {
    RawClient peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(peer.SendAll(c.bytes));
    ASSERT_TRUE(server_.WaitCount(4, ++closes));
    EXPECT_EQ(c.error, server_.Of(4).back().error);
    std::string echo;  // what came before the bad frame is echoed, then the close
    // Only the first case has a good frame ahead of the bad one to be echoed back.
    if (closes == 1) {
      ASSERT_TRUE(peer.ReadExactly(Frame("fine").size(), &echo));
    }
    EXPECT_TRUE(peer.WaitClosed());
  }
  // Only the good frame ahead of the first bad one came through.
  const std::vector<Event> data = server_.Of(0);
  // The server recorded exactly one event 0 in total, from both peers together.
  ASSERT_EQ(1u, data.size());
  EXPECT_EQ("fine", data[0].data);
}

TEST_F(IocpModelTest, SendAboveTheFrameLimitIsRefused) {
  // The limit is set only on the client's parser; the server keeps the default.
  std::unique_ptr<KtSockStreamParser> parser(KtSockStreamParser::DefaultParser().CreateParser());
  parser->SetMaxFrameLength(1000);
  const unsigned short port = StartEcho();
  const unsigned long id = ConnectClient(port, kWaitMs, *parser);
  std::string m(993, 'x');
  // The limit applies to the length field, header included: 993 + 8 = 1001 exceeds 1000, while 992
  // + 8 = 1000 fits. The refusal is synchronous.
  EXPECT_EQ(-1, model_.Send(id, m.data(), 993, nullptr));
  EXPECT_EQ(10040, DARULastError());
  EXPECT_EQ(0, model_.Send(id, m.data(), 992, nullptr));
}

// Forwards to a recorder; the model must call its own copy of it.
class RecordingFunctor : public SocketStreamCallbackFunctor {
 public:
  // Ignores the callback's user argument and passes its own recorder to Recorder::Callback.
  explicit RecordingFunctor(Recorder* recorder) : recorder_(recorder) {}
  // Copy makes a heap copy pointing at the same recorder; this is what the model invokes after the
  // original is gone.
  SocketStreamCallbackFunctor* Copy() const override { return new RecordingFunctor(*this); }
  void operator()(unsigned long id, long code, int error, const char* data, unsigned len, bool valid,
                  void*) override {
    Recorder::Callback(id, code, error, data, len, valid, recorder_);
  }

 private:
  Recorder* recorder_;
};

// Does not override Copy, so the base Copy throws, as the later test shows.
class NoCopyFunctor : public SocketStreamCallbackFunctor {
 public:
  void operator()(unsigned long, long, int, const char*, unsigned, bool, void*) override {}
};

TEST_F(IocpModelTest, FunctorCallbacksAreCopiedByTheModel) {
  const unsigned short port = StartEcho();
  unsigned long id;
  {
    // The functor is destroyed when the block ends; events can reach client_ only through the
    // model's copy.
    RecordingFunctor functor(&client_);  // gone before any event arrives
    id = model_.Connect("127.0.0.1", port, functor, nullptr, kWaitMs, nullptr, 0,
                        KtSockStreamParser::DefaultParser());
  }
  ASSERT_NE(kFail, id);
  ASSERT_EQ(0, model_.Send(id, "f", 1, reinterpret_cast<void*>(7)));
  ASSERT_TRUE(client_.WaitCount(0, 1, id));
  ASSERT_TRUE(client_.WaitCount(1, 1, id));
  // at() makes a missing event fail the test instead of reading past the vector.
  EXPECT_EQ(0, client_.Of(3, id).at(0).error);
  EXPECT_EQ(reinterpret_cast<void*>(7), client_.Of(1, id).at(0).send_user);
  EXPECT_EQ("f", client_.Of(0, id).at(0).data);
}

// Both Listen and Connect throw std::logic_error with the base Copy's message, and it reaches the
// test's catch.
TEST_F(IocpModelTest, FunctorWithoutCopyThrowsAcrossTheModule) {
  NoCopyFunctor functor;
  try {
    model_.Listen("127.0.0.1", 0, functor, nullptr, 1, false, kQuiet, KtSockStreamParser::DefaultParser());
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ("You must implement 'Copy' function", e.what());
  }
  EXPECT_THROW(model_.Connect("127.0.0.1", 1, functor, nullptr, 100, nullptr, 0,
                              KtSockStreamParser::DefaultParser()),
               std::logic_error);
}

TEST_F(IocpModelTest, BurstBeyondThePoolIsServedThenTrimmed) {
  // Pool 2 with a 300 ms monitor period, so the extra accept sockets are trimmed soon after the
  // burst.
  const unsigned short port = StartEcho(2, false, 300);
  WarmUp(model_, port);
  // Taken after WarmUp, so handles created on first use are not counted as growth.
  const int baseline = conduit_test::HandleCount();
  const int kClients = 40;
  std::vector<unsigned long> ids;
  // 40 connects far exceed the pool of 2, so the listener must add accept sockets to serve them.
  for (int i = 0; i < kClients; ++i) ids.push_back(ConnectClient(port));
  ASSERT_TRUE(server_.WaitCount(2, kClients));
  ASSERT_TRUE(client_.WaitCount(3, kClients));
  for (unsigned long id : ids) ASSERT_EQ(0, model_.Send(id, "burst", 5, nullptr));
  ASSERT_TRUE(client_.WaitCount(0, kClients));
  for (unsigned long id : ids) model_.Disconnect(id);
  ASSERT_TRUE(server_.WaitCount(4, kClients));
  // Every server socket went back to the pending pool (40 and more); after
  // a quiet period the pool is trimmed back to 2 (a few handles of the
  // system's thread pool may come and go).
  bool trimmed = false;
  for (int i = 0; i < 300 && !trimmed; ++i) {
    // Polls for up to 300 × 50 ms = 15 s, allowing 10 handles of slack.
    trimmed = conduit_test::HandleCount() <= baseline + 10;
    if (!trimmed) Sleep(50);
  }
  EXPECT_TRUE(trimmed) << conduit_test::HandleCount() << " handles, baseline " << baseline;
}

TEST_F(IocpModelTest, MonitorPeriodZeroAndInfinite) {
  // Period 0 polls all the time and still serves; INFINITE never trims.
  for (unsigned long period : {0ul, static_cast<unsigned long>(INFINITE)}) {
    // Declared before model in the loop body, so they are destroyed after it.
    Recorder server, client;  // outlive the model
    KtIocpSockStreamModel model;
    const unsigned long listener =
        model.Listen("127.0.0.1", 0, &Recorder::Callback, &server, 1, false, period, KtSockStreamParser::DefaultParser());
    const unsigned short port = ListenerPort(model, listener);
    WarmUp(model, port);
    const int baseline = conduit_test::HandleCount();
    std::vector<unsigned long> ids;
    for (int i = 0; i < 12; ++i) {
      ids.push_back(model.Connect("127.0.0.1", port, &Recorder::Callback, &client, kWaitMs, nullptr, 0,
                                  KtSockStreamParser::DefaultParser()));
    }
    ASSERT_TRUE(server.WaitCount(2, 12)) << period;
    for (unsigned long id : ids) model.Disconnect(id);
    ASSERT_TRUE(server.WaitCount(4, 12)) << period;
    if (period == 0) {
      bool trimmed = false;
      for (int i = 0; i < 300 && !trimmed; ++i) {
        // Period 0: the pool is expected back near the baseline, within 6 handles.
        trimmed = conduit_test::HandleCount() <= baseline + 6;
        if (!trimmed) Sleep(50);
      }
      EXPECT_TRUE(trimmed) << conduit_test::HandleCount() << " handles, baseline " << baseline;
    } else {
      // Period INFINITE: after 500 ms most of the 12 recycled sockets must still be held, hence at
      // least baseline + 10.
      Sleep(500);
      EXPECT_GE(conduit_test::HandleCount(), baseline + 10);  // 12 recycled sockets still pending
    }
  }
}

TEST(IocpModelLifetimeTest, DestroyedWithLiveConnections) {
  conduit_test::WinsockScope winsock;
  Recorder server, client;
  // Held by unique_ptr so the model can be destroyed mid-test with connections still open.
  std::unique_ptr<KtIocpSockStreamModel> model(new KtIocpSockStreamModel());
  const unsigned long listener =
      model->Listen("127.0.0.1", 0, &Recorder::Callback, &server, 8, false, kQuiet, KtSockStreamParser::DefaultParser());
  const unsigned short port = ListenerPort(*model, listener);
  std::vector<unsigned long> ids;
  for (int i = 0; i < 20; ++i) {
    ids.push_back(model->Connect("127.0.0.1", port, &Recorder::Callback, &client, kWaitMs, nullptr, 0,
                                 KtSockStreamParser::DefaultParser()));
  }
  ASSERT_TRUE(server.WaitCount(2, 20));
  ASSERT_TRUE(client.WaitCount(3, 20));
  std::string big(1 << 20, 'q');
  // 1 MiB to each of 20 connections keeps sends in flight when the model is destroyed.
  for (unsigned long id : ids) model->Send(id, big.data(), static_cast<unsigned>(big.size()), nullptr);
  // A connect still in progress too.
  model->Connect("10.255.255.1", 9, &Recorder::Callback, &client, kWaitMs, nullptr, 0,
                 KtSockStreamParser::DefaultParser());
  model.reset();  // must return: everything closes and is released
  // Counts the events right after destruction, then checks 200 ms later that none were added.
  const size_t events = client.All().size() + server.All().size();
  Sleep(200);
  EXPECT_EQ(events, client.All().size() + server.All().size());  // nothing after the destructor
}

}  // namespace
