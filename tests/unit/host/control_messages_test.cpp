#include "host/control_messages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using namespace control;
using namespace std::string_literals;

constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

std::string paste(const std::string& text) { return R"({"t":"clip","text":")" + text + R"("})"; }

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Case {
  std::string payload;
  std::optional<Message> expected;
};

TEST(ControlMessages, DecodesTheViewersMessagesByTheirMemberRules) {
  const Case cases[] = {
      // Not a message.
      {"", std::nullopt},
      {"mm", std::nullopt},
      {R"({"t":"mm","x":1)", std::nullopt},
      {R"([{"t":"bye"}])", std::nullopt},
      {R"("bye")", std::nullopt},
      {"{}", std::nullopt},
      {R"({"t":7})", std::nullopt},
      {R"({"t":["bye"]})", std::nullopt},
      {R"({"t":"BYE"})", std::nullopt},
      {R"({"t":"file"})", std::nullopt},
      {R"({"t":""})", std::nullopt},
      {R"({"t":"mm","x":1e400})", std::nullopt},
      {"{\"t\":\"clip\",\"text\":\"\xff\"}", std::nullopt},

      // Numbers: doubles, 0 when missing or of another type.
      {R"({"t":"mm","x":0.25,"y":0.75})", PointerMove{0.25, 0.75}},
      {R"({"t":"mm","x":2,"y":-1})", PointerMove{2, -1}},
      {R"({"t":"mm","x":"0.5","y":null})", PointerMove{0, 0}},
      {R"({"t":"mm"})", PointerMove{0, 0}},

      // Integers: truncated toward zero, saturated at the ends of the 32-bit range.
      {R"({"t":"md","b":2,"x":0.5,"y":0.1})", PointerButton{0.5, 0.1, 2, true}},
      {R"({"t":"mu","x":1.5,"y":-0.5})", PointerButton{1.5, -0.5, 0, false}},
      {R"({"t":"md","b":1.9})", PointerButton{0, 0, 1, true}},
      {R"({"t":"mu","b":-1.9})", PointerButton{0, 0, -1, false}},
      {R"({"t":"md","b":true})", PointerButton{0, 0, 0, true}},
      {R"({"t":"wh","dy":120,"dx":-120.7})", Wheel{-120, 120}},
      {R"({"t":"wh","dy":1e300,"dx":-1e300})", Wheel{int32Min, int32Max}},
      {R"({"t":"wh","dy":2147483647.5,"dx":-2147483648.9})", Wheel{int32Min, int32Max}},
      {R"({"t":"wh","dy":"120"})", Wheel{0, 0}},
      {R"({"t":"display","i":1})", Display{1}},
      {R"({"t":"display","i":-3.7})", Display{-3}},
      {R"({"t":"display","i":2147483646.9})", Display{2147483646}},
      {R"({"t":"display","i":4294967296})", Display{int32Max}},
      {R"({"t":"display","i":-1e300})", Display{int32Min}},
      {R"({"t":"display"})", Display{0}},

      // Keys: vk truncated, then 1..255 or the message is dropped; ext only when JSON true.
      {R"({"t":"kd","vk":65,"ext":true})", Key{65, true, true}},
      {R"({"t":"ku","vk":65})", Key{65, false, false}},
      {R"({"t":"kd","vk":1})", Key{1, false, true}},
      {R"({"t":"kd","vk":255.9})", Key{255, false, true}},
      {R"({"t":"kd","vk":37,"ext":"true"})", Key{37, false, true}},
      {R"({"t":"ku","vk":37,"ext":1})", Key{37, false, false}},
      {R"({"t":"kd","vk":0})", std::nullopt},
      {R"({"t":"kd","vk":0.9})", std::nullopt},
      {R"({"t":"ku","vk":256})", std::nullopt},
      {R"({"t":"kd","vk":-65})", std::nullopt},
      {R"({"t":"kd","vk":1e300})", std::nullopt},
      {R"({"t":"kd","vk":"65"})", std::nullopt},
      {R"({"t":"kd"})", std::nullopt},

      // Paste: 1 to 1048575 bytes of UTF-8, kept byte for byte (a NUL included).
      {paste("olá"), Paste{"olá"}},
      {paste(R"(a\u0000b)"), Paste{"a\0b"s}},
      {paste(std::string(1048575, 'a')), Paste{std::string(1048575, 'a')}},
      {paste(std::string(1048576, 'a')), std::nullopt},
      {paste(repeat("é", 524288)), std::nullopt},
      {paste(""), std::nullopt},
      {R"({"t":"clip"})", std::nullopt},
      {R"({"t":"clip","text":5})", std::nullopt},

      // Booleans: only JSON true is true.
      {R"({"t":"block","on":true})", Block{true}},
      {R"({"t":"block","on":1})", Block{false}},
      {R"({"t":"block","on":"true"})", Block{false}},
      {R"({"t":"block"})", Block{false}},

      // Messages without members, whatever else they carry.
      {R"({"t":"pull"})", Pull{}},
      {R"({"t":"elevate"})", Elevate{}},
      {R"({"t":"refresh"})", Refresh{}},
      {R"({"t":"openrecv"})", OpenReceived{}},
      {R"({"t":"copytext"})", CopyText{}},
      {R"({"t":"record","on":true})", Record{true}},
      {R"({"t":"record","on":"true"})", Record{false}},
      {R"({"t":"bye","text":"x"})", Bye{}},
      {R"({"t":"pullstop"})", StopPull{}},
      {R"({"t":"sas"})", SecureAttention{}},

      // What the page can take, and what it received: a page that names nothing gets nothing.
      {R"({"t":"stream","png":true,"acks":true})", Stream{true, true, false}},
      {R"({"t":"stream","png":true,"acks":true,"copy":true})", Stream{true, true, true}},
      {R"({"t":"stream","acks":true})", Stream{false, true, false}},
      {R"({"t":"stream","png":"yes"})", Stream{false, false, false}},
      {R"({"t":"got","n":123456.9})", Received{123456}},
      {R"({"t":"got","n":-5})", Received{0}},
      {R"({"t":"got","n":1e300})", Received{9007199254740992}},
      {R"({"t":"got"})", Received{0}},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(decodeControl(c.payload) == c.expected) << c.payload.substr(0, 80);
}

}  // namespace
