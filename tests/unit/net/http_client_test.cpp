#include "net/http_client.hpp"

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// A loopback HTTP server that gives every request the same scripted reply, or none at all, and
// keeps what it received.
class ScriptedServer {
 public:
  struct Reply {
    std::string head = "HTTP/1.1 200 OK";  // the status line, and any header lines after it
    std::string body;
    bool silent = false;  // reads the request and never answers
  };

  explicit ScriptedServer(Reply reply)
      : reply_(std::move(reply)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~ScriptedServer() {
    io_.stop();
    thread_.join();
  }

  std::string url(const std::string& path = "/api") const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  struct Exchange {
    explicit Exchange(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    std::string in, out;
  };

  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      read(std::make_shared<Exchange>(std::move(socket)));
      accept();
    });
  }

  void read(std::shared_ptr<Exchange> x) {
    asio::async_read_until(x->socket, asio::dynamic_buffer(x->in), "\r\n\r\n",
                           [this, x](boost::system::error_code ec, std::size_t headEnd) {
                             if (!ec) readBody(x, headEnd);
                           });
  }

  void readBody(std::shared_ptr<Exchange> x, std::size_t headEnd) {
    std::size_t length = 0;
    const std::string head = x->in.substr(0, headEnd);
    if (auto at = head.find("Content-Length: "); at != std::string::npos)
      length = std::stoul(head.substr(at + 16));
    const std::size_t missing = headEnd + length > x->in.size() ? headEnd + length - x->in.size() : 0;
    asio::async_read(x->socket, asio::dynamic_buffer(x->in), asio::transfer_exactly(missing),
                     [this, x](boost::system::error_code ec, std::size_t) {
                       if (ec) return;
                       {
                         std::lock_guard lock(mu_);
                         requests_.push_back(x->in);
                       }
                       if (reply_.silent) {
                         held_.push_back(x);  // open, unanswered, until the server ends
                         return;
                       }
                       x->out = reply_.head + "\r\nContent-Length: " +
                                std::to_string(reply_.body.size()) +
                                "\r\nConnection: close\r\n\r\n" + reply_.body;
                       asio::async_write(x->socket, asio::buffer(x->out),
                                         [x](boost::system::error_code, std::size_t) {});
                     });
  }

  Reply reply_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> requests_;
  std::vector<std::shared_ptr<Exchange>> held_;  // only on the server's thread
};

class HttpClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static std::once_flag once;
    std::call_once(once, net::init);
  }
};

constexpr std::size_t replyCap = 4 * 1024 * 1024;

TEST_F(HttpClient, PostSendsTheJsonAndAnyStatusIsAnAnswer) {
  struct Case {
    const char* what;
    ScriptedServer::Reply reply;
    std::size_t replySize;  // of what postJSON gives back
  };
  const Case cases[] = {
      {"200", {"HTTP/1.1 200 OK", R"({"ok":true})"}, 11},
      {"an error status", {"HTTP/1.1 500 Internal Server Error", "falhou"}, 6},
      {"a redirect, not followed", {"HTTP/1.1 302 Found\r\nLocation: /elsewhere", "x"}, 1},
      {"an empty body", {"HTTP/1.1 200 OK", ""}, 0},
      {"a reply over the cap, cut there", {"HTTP/1.1 200 OK", std::string(replyCap + 12345, 'r')},
       replyCap},
  };
  for (const auto& c : cases) {
    ScriptedServer server(c.reply);
    std::string reply = "left over";
    auto sent = net::postJSON(server.url("/remote/api.php?x=1"), R"({"a":"poll"})",
                              "BrevantoRemote/teste", reply);
    ASSERT_TRUE(sent.ok()) << c.what << ": " << sent.error();
    EXPECT_EQ(reply.size(), c.replySize) << c.what;
    EXPECT_EQ(reply, c.reply.body.substr(0, c.replySize)) << c.what;
    auto got = server.requests();
    ASSERT_EQ(got.size(), 1u) << c.what;
    const std::string& req = got[0];
    EXPECT_EQ(req.rfind("POST /remote/api.php?x=1 HTTP/1.1\r\n", 0), 0u) << req;
    EXPECT_NE(req.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << req;
    EXPECT_NE(req.find("\r\nUser-Agent: BrevantoRemote/teste\r\n"), std::string::npos) << req;
    EXPECT_EQ(req.substr(req.find("\r\n\r\n") + 4), R"({"a":"poll"})");
  }
}

TEST_F(HttpClient, TransportFailuresAreErrors) {
  // A port that was just free: nothing listens there.
  std::string closedUrl;
  {
    asio::io_context io;
    tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
    closedUrl = "http://127.0.0.1:" + std::to_string(a.local_endpoint().port()) + "/api";
  }
  std::string reply;
  for (const std::string& url : {closedUrl, std::string("ftp://127.0.0.1/api")}) {
    EXPECT_FALSE(net::postJSON(url, "{}", "BrevantoRemote/teste", reply).ok()) << url;
    EXPECT_FALSE(net::probe(url, 2000).ok()) << url;
  }
}

TEST_F(HttpClient, ProbeWaitsNoLongerThanItsLimit) {
  ScriptedServer answering({});
  EXPECT_TRUE(net::probe(answering.url("/"), 5000).ok());

  // The systems' own limits for a server that never answers are 30 s and more; the probe's is
  // what it is given.
  ScriptedServer::Reply none;
  none.silent = true;
  ScriptedServer silent(none);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(net::probe(silent.url("/"), 300).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
