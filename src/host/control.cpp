// The viewer's control messages, one at a time on the session's control thread: decoded by
// `decodeControl`, then acted on here.
#include "core/app.hpp"
#include "core/log.hpp"
#include "core/task.hpp"
#include "host/control_messages.hpp"
#include "host/file_names.hpp"
#include "host/host.hpp"
#include "host/host_session.hpp"
#include "host/input_sink.hpp"
#include "platform/clipboard.hpp"
#include "platform/files.hpp"

#include <variant>

namespace {

constexpr int vkV = 0x56;

// The largest message the page sends is the largest it is sure to take: text beyond that is cut
// short, at a character's start.
constexpr std::size_t messageLimit = 262144;

nlohmann::json clipTextMessage(std::string text) {
  for (;;) {
    nlohmann::json msg = {{"t", control::out::clipText}, {"text", text}};
    if (msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size() <= messageLimit)
      return msg;
    std::size_t cut = text.size() * 9 / 10;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
}

// What each message does to the session.
struct Act {
  HostSession& s;

  // A pointer event first moves to its position, if a display was captured to map it onto.
  void move(double x, double y) const {
    if (const platform::Rect bounds = s.bounds.load(); !bounds.empty()) s.input.move(bounds, x, y);
  }

  void operator()(const control::PointerMove& m) const { move(m.x, m.y); }

  void operator()(const control::PointerButton& m) const {
    move(m.x, m.y);
    s.input.button(m.button, m.down);
  }

  void operator()(const control::Wheel& m) const { s.input.wheel(m.dy, m.dx); }

  void operator()(const control::Key& m) const { s.input.key(m.vk, m.ext, m.down); }

  void operator()(const control::Paste& m) const {
    // The viewer holds Ctrl down on this computer; V is pressed only once the clipboard holds the
    // new text, so the paste takes it and not what was there before.
    if (auto set = s.input.setClipboardText(m.text); !set.ok()) {
      logLine("colar:", set.error());
      return;
    }
    s.input.key(vkV, false, true);
    s.input.key(vkV, false, false);
  }

  void operator()(const control::Pull&) const { s.pull(); }

  void operator()(const control::StopPull&) const { s.stopPull(); }

  void operator()(const control::SecureAttention&) const { s.secureAttention(); }

  void operator()(const control::CopyText&) const {
    // The clipboard's owner may take up to a second to answer: not on the dispatcher.
    startTask("texto copiado", [self = s.shared_from_this()] {
      auto text = platform::clipboardText();
      if (!text || text->empty()) {
        self->sendCtl({{"t", control::out::notice}, {"text", "Não há texto copiado no computador remoto."}});
        return;
      }
      self->sendCtl(clipTextMessage(std::move(*text)));
    });
  }

  void operator()(const control::Block& m) const { s.setBlocked(m.on); }

  // The person at this computer is told first (the session card says so); the page records only
  // after this answer, so no recording goes unannounced.
  void operator()(const control::Record& m) const {
    if (s.Recording.exchange(m.on) != m.on) {
      s.recordingChanged(m.on);
      s.host.app().broadcastState();
    }
    s.sendCtl({{"t", control::out::recording}, {"on", m.on}});
  }

  void operator()(const control::Display& m) const {
    s.display.store(m.index);
    s.wakeCapture();
  }

  void operator()(const control::Elevate&) const { s.elevate(); }

  void operator()(const control::Refresh&) const {
    s.forceFull.store(true);
    s.wakeCapture();
  }

  void operator()(const control::Stream& m) const {
    s.lossless.store(m.png);
    s.paced.store(m.acks);
    s.copies.store(m.copy);
    s.wakeCapture();
  }

  void operator()(const control::Received& m) const { s.screenReceived.store(m.bytes); }

  void operator()(const control::OpenReceived&) const {
    if (s.Files) platform::openFolder(receivedFilesDir());
  }

  void operator()(const control::Bye&) const {
    // The technician ended it: the local user's card says so for a moment, not that it vanished.
    s.host.app().broadcast({{"kind", "ended"}, {"peer", s.Peer}, {"name", s.Name}});
    // On a thread of its own: close stops this dispatcher and waits for the connection.
    startTask("bye", [self = s.shared_from_this()] { self->close(""); });
  }
};

}  // namespace

void HostSession::onControl(std::string_view payload) {
  if (auto message = control::decodeControl(payload)) std::visit(Act{*this}, *message);
}
