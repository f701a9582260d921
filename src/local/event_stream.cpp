#include "local/event_stream.hpp"

#include "core/app.hpp"
#include "local/guard.hpp"
#include "local/http.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/write.hpp>

#include <optional>

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

constexpr auto pingEvery = std::chrono::seconds(15);

// One page's stream. Everything below runs on the server's event loop; broadcast only posts a
// wake-up into it.
class Stream : public std::enable_shared_from_this<Stream> {
 public:
  Stream(App& app, beast::tcp_stream stream, Connections::Slot slot)
      : app_(app),
        stream_(std::move(stream)),
        slot_(std::move(slot)),
        ping_(stream_.get_executor()) {}

  void start(unsigned version) {
    head_.result(http::status::ok);
    head_.version(version);
    setGuardHeaders(head_);
    head_.set(http::field::content_type, "text/event-stream");
    head_.keep_alive(false);  // the body runs until the connection closes
    serializer_.emplace(head_);
    stream_.expires_never();
    http::async_write_header(stream_, *serializer_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return self->close();
                               self->begin();
                             });
  }

 private:
  void begin() {
    sub_ = std::make_shared<Subscriber>();
    // Called under App::mu: it only posts, and holds the stream weakly so that it never becomes
    // the last owner there.
    sub_->wake = [weak = weak_from_this(), ex = stream_.get_executor()] {
      asio::post(ex, [weak] {
        if (auto self = weak.lock()) self->pump();
      });
    };
    app_.subscribe(sub_);
    pump();
    armPing(std::chrono::steady_clock::now() + pingEvery);
    watchClose();
  }

  void armPing(std::chrono::steady_clock::time_point at) {
    ping_.expires_at(at);
    ping_.async_wait([self = shared_from_this(), at](boost::system::error_code ec) {
      if (ec || self->ended_) return;
      self->pingDue_ = true;
      self->pump();
      self->armPing(at + pingEvery);  // a fixed pace, whatever else was written
    });
  }

  // The page never sends anything on this connection; a read completes only when it goes away.
  void watchClose() {
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                              if (ec) return self->end();
                              self->watchClose();
                            });
  }

  // Writes one thing at a time: a due ping, or the next queued message.
  void pump() {
    if (writing_ || ended_) return;
    if (pingDue_) {
      pingDue_ = false;
      out_ = ": ping\n\n";
    } else if (auto msg = sub_->queue.tryPop()) {
      out_ = "data: " + **msg + "\n\n";
    } else {
      return;
    }
    writing_ = true;
    asio::async_write(stream_, asio::buffer(out_),
                      [self = shared_from_this()](boost::system::error_code, std::size_t) {
                        // A failed write is not acted on: only the page's departure ends the
                        // stream.
                        self->writing_ = false;
                        self->pump();
                      });
  }

  void end() {
    ended_ = true;
    { app_.unsubscribe(sub_); }
    ping_.cancel();
    close();
  }

  void close() {
    boost::system::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  App& app_;
  beast::tcp_stream stream_;
  Connections::Slot slot_;
  asio::steady_timer ping_;
  http::response<http::empty_body> head_;
  std::optional<http::response_serializer<http::empty_body>> serializer_;
  std::shared_ptr<Subscriber> sub_;
  std::string out_;
  bool writing_ = false, pingDue_ = false, ended_ = false;
  char scratch_[512];
};

}  // namespace

void serveEventStream(App& app, beast::tcp_stream stream, unsigned version,
                      Connections::Slot slot) {
  std::make_shared<Stream>(app, std::move(stream), std::move(slot))->start(version);
}
