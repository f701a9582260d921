#include "host/capture_loop.hpp"

#include "core/log.hpp"
#include "host/control_messages.hpp"
#include "host/frame_trace.hpp"
#include "host/paced_stream.hpp"
#include "host/tiles.hpp"
#include "platform/capture.hpp"
#include "platform/jpeg.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Above this many queued bytes the viewer is behind: no capture until it catches up.
constexpr std::uint64_t queueLimit = 1048576;
constexpr auto framePace = 80ms;
constexpr auto drainPause = 30ms;
constexpr auto captureRetry = 500ms;
// What the technician reads when the local user shared the screen but not the keyboard and mouse.
constexpr const char* viewOnly =
    "O computador remoto compartilhou só a tela: o mouse e o teclado não chegam lá.";
// What the technician reads when the local user turned down the desktop's own dialog.
constexpr const char* screenRefused =
    "O compartilhamento da tela foi recusado no computador remoto.";
constexpr auto aliveEvery = 1s;
constexpr auto pointerEvery = 100ms;

// The frame the viewer holds, as far as the loop knows.
struct Previous {
  bool have = false;
  platform::Frame frame;
  platform::Rect rect;
  std::int32_t display = -1;
  std::int32_t displays = 0;
};

nlohmann::json sizeReport(const ScreenSession& s, const platform::Capture& c,
                          std::int32_t display) {
  return {{"t", control::out::size},    {"w", c.frame.width},
          {"h", c.frame.height},        {"displays", c.displays},
          {"display", display},         {"files", s.grantFiles()},
          {"admin", s.grantAdmin()},    {"elevated", platform::isElevated()},
          {"blocked", s.inputBlocked()}};
}

// Where the person at this computer has the pointer, for a page that paces the stream (the picture
// never shows it): sent when it moved, at most every pointerEvery, in fractions of the display as
// the viewer's own positions are. Positions off this display go too (beyond 0..1): the page shows
// none then.
class PointerReport {
 public:
  void check(ScreenSession& s, platform::Capturer& c, Clock::time_point now) {
    if (now < next_) return;
    next_ = now + pointerEvery;
    const auto at = c.pointer();
    const platform::Rect r = s.bounds.load();
    if (!at || at == sent_ || r.empty()) return;
    sent_ = at;
    s.sendCtl({{"t", control::out::pointer},
               {"x", static_cast<double>(at->x - r.left) / r.width()},
               {"y", static_cast<double>(at->y - r.top) / r.height()}});
  }
  Clock::time_point next() const { return next_; }

 private:
  Clock::time_point next_{};
  std::optional<platform::Capturer::Point> sent_;
};

// Tells the technician, once each time, that input no longer reaches the screen: it went to a
// protected desktop (the account control prompt, the lock screen), where the picture stands still
// too, or the window in front is an elevated program's. Windows drops that input without a word,
// which would otherwise look like a hung session. Asked at most once a second.
class OutOfReach {
 public:
  void check(ScreenSession& s) {
    const auto now = Clock::now();
    if (now < next_) return;
    next_ = now + 1s;
    const bool desktop = platform::protectedDesktop();
    tell(s, desktop, desktopTold_,
         "O computador remoto está numa tela protegida do Windows (controle de conta ou "
         "bloqueio); a imagem e o controle voltam quando ela fechar.");
    tell(s, !desktop && platform::elevatedForeground(), windowTold_,
         "A janela em primeiro plano no computador remoto é de um programa de administrador; o "
         "mouse e o teclado só chegam a ela com o administrador ativo.");
  }

 private:
  static void tell(ScreenSession& s, bool on, bool& told, const char* text) {
    if (on && !told) s.sendCtl({{"t", control::out::notice}, {"text", text}});
    told = on;
  }

  Clock::time_point next_{};
  bool desktopTold_ = false;
  bool windowTold_ = false;
};

enum class TilesSent { all, someUnencoded, sendFailed };

// Sends the tiles of `cur` in row order, skipping those equal in `prev` unless `prev` is null.
// With a dirty area, only the tiles it touches can differ: the others are not even compared.
// `bytes` counts what went out.
TilesSent sendTiles(ScreenSession& s, platform::JpegEncoder& enc, FrameTrace& trace,
                    const platform::Frame& cur, const platform::Frame* prev,
                    const std::optional<std::vector<platform::Rect>>& dirty,
                    std::uint64_t& bytes) {
  TilesSent result = TilesSent::all;
  for (std::int32_t y = 0; y < cur.height; y += tileSize) {
    for (std::int32_t x = 0; x < cur.width; x += tileSize) {
      const platform::Rect tile{x, y, std::min(x + tileSize, cur.width),
                                std::min(y + tileSize, cur.height)};
      if (prev && dirty && !touchesAny(*dirty, tile)) continue;
      if (prev && tileEqual(*prev, cur, tile.left, tile.top, tile.right, tile.bottom)) continue;
      TileMessage msg;
      if (auto r = encodeTile(enc, cur, tile, msg); !r.ok()) {
        if (result == TilesSent::all) logLine("captura:", r.error());
        result = TilesSent::someUnencoded;
        continue;
      }
      if (!s.sendScreen(msg.bytes)) return TilesSent::sendFailed;
      bytes += msg.bytes.size();
      trace.tileSent(x, y, msg.bytes.size());
    }
  }
  return result;
}

}  // namespace

void captureLoop(ScreenSession& session) {
  const std::unique_ptr<platform::Capturer> capturer = platform::createCapturer();
  session.setCaptureWake([c = capturer.get()] { c->wake(); });
  struct Unhook {
    ScreenSession& s;
    ~Unhook() { s.setCaptureWake({}); }
  } unhook{session};
  platform::JpegEncoder encoder;
  FrameTrace trace;
  Previous prev;
  // A frame with a tile that could not be encoded leaves the viewer's picture incomplete; the
  // next frame goes out whole to mend it.
  bool resend = false;
  // Bytes sent while the stream was plain; the paced stream counts on from there.
  std::uint64_t plainBytes = 0;
  // From the page's "stream" on (with acknowledgements), the stream is paced instead.
  std::optional<PacedStream> paced;

  OutOfReach outOfReach;
  // Today's page dims a picture that has heard nothing for 2 s; a still screen sends nothing, so
  // the loop tells such a page once a second that it is still there. A host that says so also
  // tells its user about a recording ("record"): the page records only such a host.
  Clock::time_point aliveAt{};
  PointerReport pointerReport;

  while (!session.ended()) {
    const auto roundStart = Clock::now();
    outOfReach.check(session);
    if (session.paced.load()) {
      if (roundStart >= aliveAt) {
        session.sendCtl({{"t", control::out::alive}});
        aliveAt = roundStart + aliveEvery;
      }
      pointerReport.check(session, *capturer, roundStart);
    }
    if (!paced && session.paced.load()) {
      paced.emplace(session, encoder, trace);
      paced->begin(prev.have && !resend ? &prev.frame : nullptr, plainBytes, roundStart);
    }
    if (!paced && session.screenQueued() > queueLimit) {
      std::this_thread::sleep_for(drainPause);
      continue;
    }
    const std::int32_t display = session.display.load();

    // A still screen needs neither a copy nor a compare: the capturer learns of drawing and of
    // layout changes from the X server. Only a frame that must go out whole is taken regardless.
    // forceFull is only peeked here; it is consumed once a capture has succeeded.
    const bool mustBeFull =
        resend || session.forceFull.load() || !prev.have || display != prev.display;
    if (!mustBeFull && !capturer->changed()) {
      // Tiles the link had no room for, or soft ones now still, go out from the last capture.
      if (paced && paced->due(roundStart)) {
        if (!paced->sendUntil(prev.frame, roundStart + framePace)) return session.close("");
        continue;
      }
      // Rather than sleep to the next round, wait for drawing: an input's repaint then goes out
      // at once instead of up to a round later. The pace still holds, since a round that gets
      // here began at least one pace after the last capture began. No deadline: a still screen
      // costs nothing (unless soft tiles are to be sharpened), and `done`, "refresh" and
      // "display" wake the wait themselves.
      capturer->waitChanged(paced ? std::min({paced->nextSharp(), aliveAt, pointerReport.next()})
                                  : Clock::time_point::max());
      continue;
    }

    platform::Capture cap;
    trace.captureStarted();
    if (!capturer->captureDisplay(display, cap).ok()) {
      if (capturer->refused()) return session.close(screenRefused);
      std::this_thread::sleep_for(captureRetry);
      continue;
    }

    const bool forced = session.forceFull.exchange(false);
    // A monitor added or removed elsewhere leaves this display's rectangle as it was, but the
    // viewer's list of displays must change with it.
    const bool full = forced || resend || !prev.have || cap.rect != prev.rect ||
                      display != prev.display || cap.displays != prev.displays;
    if (full) session.sendCtl(sizeReport(session, cap, display));
    // Told once a session, with its first picture.
    if (!prev.have && !capturer->inputAllowed())
      session.sendCtl({{"t", control::out::notice}, {"text", viewOnly}});
    session.bounds.store(cap.rect);

    if (paced) {
      paced->captured(cap.frame, full ? nullptr : &prev.frame, cap.dirty, Clock::now());
      if (!paced->sendUntil(cap.frame, roundStart + framePace)) return session.close("");
    } else {
      const TilesSent sent = sendTiles(session, encoder, trace, cap.frame,
                                       full ? nullptr : &prev.frame, cap.dirty, plainBytes);
      if (sent == TilesSent::sendFailed) return session.close("");
      resend = sent == TilesSent::someUnencoded;
      std::this_thread::sleep_until(roundStart + framePace);
    }
    // The capturer keeps this frame intact through the next capture, so holding the view is enough.
    prev = {true, cap.frame, cap.rect, display, cap.displays};
  }
}
