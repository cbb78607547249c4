// The echo servers the echo benchmark compares, one per process:
//
//   conduit_bench_server conduit <port>   KtIocpSockStreamModel, framed
//   conduit_bench_server asio <port>      the same framing on Boost.Asio
//
// Both echo every data frame back as a frame with the same payload. The
// Asio server is written the way Asio is meant to be used: per connection
// it reads the 8-byte header, then the rest of the frame into a buffer
// sized for it, and writes the frame back in one gathered write, on an
// io_context run by one thread per processor.
#include <winsock2.h>
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "conduit/conduit.h"

namespace {

// ---- conduit ----

KtIocpSockStreamModel* g_model = nullptr;

void OnConduitEvent(unsigned long id, long event, int, const char* data, unsigned len, bool, void*) {
  if (event == 0) g_model->Send(id, data, len, nullptr);
}

int RunConduit(unsigned short port) {
  KtIocpSockStreamModel model;
  g_model = &model;
  if (model.Listen("127.0.0.1", port, &OnConduitEvent, nullptr, 64, false, 1000,
                   KtSockStreamParser::DefaultParser()) == 0xFFFFFFFFul) {
    fprintf(stderr, "listen failed: %d\n", DARULastError());
    return 1;
  }
  Sleep(INFINITE);
  return 0;
}

// ---- Boost.Asio ----

using boost::asio::ip::tcp;

class AsioSession : public std::enable_shared_from_this<AsioSession> {
 public:
  explicit AsioSession(tcp::socket socket) : socket_(std::move(socket)) {}
  void Start() { ReadHeader(); }

 private:
  void ReadHeader() {
    auto self = shared_from_this();
    boost::asio::async_read(socket_, boost::asio::buffer(header_),
                            [this, self](boost::system::error_code ec, size_t) {
                              if (ec) return;
                              uint32_t length;
                              memcpy(&length, header_, 4);
                              if (length < 8) return;
                              body_.resize(length - 4);  // payload + check
                              ReadBody();
                            });
  }
  void ReadBody() {
    auto self = shared_from_this();
    boost::asio::async_read(socket_, boost::asio::buffer(body_), [this, self](boost::system::error_code ec, size_t) {
      if (ec) return;
      std::vector<boost::asio::const_buffer> frame = {boost::asio::buffer(header_), boost::asio::buffer(body_)};
      boost::asio::async_write(socket_, frame, [this, self](boost::system::error_code ec, size_t) {
        if (!ec) ReadHeader();
      });
    });
  }

  tcp::socket socket_;
  char header_[8];
  std::vector<char> body_;
};

void Accept(tcp::acceptor& acceptor) {
  acceptor.async_accept([&acceptor](boost::system::error_code ec, tcp::socket socket) {
    if (!ec) std::make_shared<AsioSession>(std::move(socket))->Start();
    Accept(acceptor);
  });
}

int RunAsio(unsigned short port) {
  boost::asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  Accept(acceptor);
  std::vector<std::thread> threads;
  const unsigned n = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < n; ++i) threads.emplace_back([&io] { io.run(); });
  for (std::thread& t : threads) t.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: conduit_bench_server conduit|asio <port>\n");
    return 2;
  }
  const unsigned short port = static_cast<unsigned short>(atoi(argv[2]));
  return strcmp(argv[1], "asio") == 0 ? RunAsio(port) : RunConduit(port);
}
