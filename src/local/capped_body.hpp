#pragma once
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

// A request body that keeps at most `limit` bytes and reads the rest away without storing it, so
// a request costs no more memory than its route allows whatever length it announces. The limit is
// set on the message after its header was read and before its body is.
struct CappedBody {
  struct value_type {
    std::string data;
    std::size_t limit = 0;
    std::uint64_t dropped = 0;  // bytes past the limit
  };

  static std::uint64_t size(const value_type& v) { return v.data.size(); }

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, boost::system::error_code& ec) {
      if (length)
        body_.data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, body_.limit)));
      ec = {};
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
      std::size_t total = 0;
      for (auto it = boost::asio::buffer_sequence_begin(buffers);
           it != boost::asio::buffer_sequence_end(buffers); ++it) {
        boost::asio::const_buffer b = *it;
        std::size_t room = body_.limit - std::min(body_.limit, body_.data.size());
        std::size_t keep = std::min(room, b.size());
        body_.data.append(static_cast<const char*>(b.data()), keep);
        body_.dropped += b.size() - keep;
        total += b.size();
      }
      ec = {};
      return total;
    }

    void finish(boost::system::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};
