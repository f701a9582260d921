#include "local/event_stream.hpp"

#include "core/app.hpp"
#include "local/guard.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr auto pingEvery = std::chrono::seconds(15);

// One page's stream. Everything below runs on the connection's thread inside its io_context;
// broadcast only posts a wake-up into it.
class Stream {
 public:
  Stream(App& app, tcp::socket& sock) : app_(app), sock_(sock), ioc_(static_cast<asio::io_context&>(sock.get_executor().context())), ping_(ioc_) {}

  void run(const Request& req) {
    if (!writeHeader(req)) return;
    sub_ = std::make_shared<Subscriber>();
    sub_->wake = [this] { asio::post(ioc_, [this] { pump(); }); };
    {
      // Subscribed before the first snapshot, so no change between the two is lost.
      std::lock_guard lock(app_.mu);
      app_.subs.insert(sub_);
    }
    first_ = "data: " + app_.state().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
    pump();
    armPing(std::chrono::steady_clock::now() + pingEvery);
    watchClose();
    ioc_.run();
    {
      std::lock_guard lock(app_.mu);
      app_.subs.erase(sub_);
    }
    ping_.cancel();
  }

 private:
  bool writeHeader(const Request& req) {
    http::response<http::empty_body> res{http::status::ok, req.version()};
    setGuardHeaders(res);
    res.set(http::field::content_type, "text/event-stream");
    res.keep_alive(false);  // the body runs until the connection closes
    http::response_serializer<http::empty_body> sr{res};
    boost::system::error_code ec;
    http::write_header(sock_, sr, ec);
    return !ec;
  }

  void armPing(std::chrono::steady_clock::time_point at) {
    ping_.expires_at(at);
    ping_.async_wait([this, at](boost::system::error_code ec) {
      if (ec) return;
      pingDue_ = true;
      pump();
      armPing(at + pingEvery);  // a fixed pace, whatever else was written
    });
  }

  // The page never sends anything on this connection; a read completes only when it goes away.
  void watchClose() {
    sock_.async_read_some(asio::buffer(scratch_), [this](boost::system::error_code ec, std::size_t) {
      if (ec) {
        ioc_.stop();
        return;
      }
      watchClose();
    });
  }

  // Writes one thing at a time: the first state, a due ping, or the next queued message.
  void pump() {
    if (writing_) return;
    if (!first_.empty()) {
      out_ = std::move(first_);
      first_.clear();
    } else if (pingDue_) {
      pingDue_ = false;
      out_ = ": ping\n\n";
    } else if (auto msg = sub_->queue.tryPop()) {
      out_ = "data: " + **msg + "\n\n";
    } else {
      return;
    }
    writing_ = true;
    asio::async_write(sock_, asio::buffer(out_), [this](boost::system::error_code, std::size_t) {
      // A failed write is not acted on: only the page's departure ends the stream.
      writing_ = false;
      pump();
    });
  }

  App& app_;
  tcp::socket& sock_;
  asio::io_context& ioc_;
  asio::steady_timer ping_;
  std::shared_ptr<Subscriber> sub_;
  std::string first_, out_;
  bool writing_ = false, pingDue_ = false;
  char scratch_[512];
};

}  // namespace

void serveEventStream(App& app, tcp::socket& sock, const Request& req) { Stream(app, sock).run(req); }
