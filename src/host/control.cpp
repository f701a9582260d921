// The viewer's control messages, one at a time on the session's control thread.
#include "core/app.hpp"
#include "core/log.hpp"
#include "core/task.hpp"
#include "host/control_values.hpp"
#include "host/host_session.hpp"
#include "host/input_worker.hpp"
#include "platform/clipboard.hpp"
#include "platform/input.hpp"

#include <string>
#include <unordered_map>

namespace {

constexpr int vkV = 0x56;
constexpr std::size_t clipLimit = 1048576;  // pasted text must stay under 1 MiB of UTF-8

// Input never waits: a full queue loses the action.
void queueInput(InputWorker::Action a) { inputWorker().post(std::move(a)); }

// A pointer event first moves to its position, if a display was captured to map it onto.
void queueMove(const platform::Rect& bounds, const nlohmann::json& m) {
  if (bounds.empty()) return;
  const double x = control::number(m, "x"), y = control::number(m, "y");
  queueInput([bounds, x, y] { platform::doInputMouseMove(bounds, x, y); });
}

void queueKey(const nlohmann::json& m, bool down) {
  const double vk = std::trunc(control::number(m, "vk"));
  if (vk < 1 || vk > 255) return;
  const bool ext = control::boolean(m, "ext");
  queueInput([vk = static_cast<int>(vk), ext, down] { platform::doInputKey(vk, ext, down); });
}

}  // namespace

void HostSession::onControl(std::string_view payload) {
  const auto m = nlohmann::json::parse(payload, nullptr, false);
  if (!m.is_object()) return;
  const std::string t = control::text(m, "t");

  using Row = void (*)(HostSession&, const nlohmann::json&);
  static const std::unordered_map<std::string, Row> rows = {
      {"mm", [](HostSession& s, const nlohmann::json& m) { queueMove(s.bounds.load(), m); }},
      {"md",
       [](HostSession& s, const nlohmann::json& m) {
         queueMove(s.bounds.load(), m);
         const int b = control::int32(control::number(m, "b"));
         queueInput([b] { platform::doInputMouseButton(b, true); });
       }},
      {"mu",
       [](HostSession& s, const nlohmann::json& m) {
         queueMove(s.bounds.load(), m);
         const int b = control::int32(control::number(m, "b"));
         queueInput([b] { platform::doInputMouseButton(b, false); });
       }},
      {"wh",
       [](HostSession&, const nlohmann::json& m) {
         const int dy = control::int32(control::number(m, "dy"));
         const int dx = control::int32(control::number(m, "dx"));
         queueInput([dy, dx] { platform::doInputWheel(dy, dx); });
       }},
      {"kd", [](HostSession&, const nlohmann::json& m) { queueKey(m, true); }},
      {"ku", [](HostSession&, const nlohmann::json& m) { queueKey(m, false); }},
      {"clip",
       [](HostSession&, const nlohmann::json& m) {
         const std::string text = control::text(m, "text");
         if (text.empty() || text.size() >= clipLimit) return;
         // The viewer holds Ctrl down on this computer; V is pressed only once the clipboard
         // holds the new text, so the paste takes it and not what was there before.
         if (auto r = platform::setClipboardText(text); !r.ok()) {
           logLine("colar:", r.error());
           return;
         }
         queueInput([] { platform::doInputKey(vkV, false, true); });
         queueInput([] { platform::doInputKey(vkV, false, false); });
       }},
      {"pull",
       [](HostSession&, const nlohmann::json&) {
         // Pulling copied files belongs to the file transfer, which is not in this version.
       }},
      {"block",
       [](HostSession& s, const nlohmann::json& m) { s.setBlocked(control::boolean(m, "on")); }},
      {"display",
       [](HostSession& s, const nlohmann::json& m) {
         s.display.store(control::int32(control::number(m, "i")));
       }},
      {"elevate", [](HostSession& s, const nlohmann::json&) { s.elevate(); }},
      {"refresh", [](HostSession& s, const nlohmann::json&) { s.forceFull.store(true); }},
      {"openrecv",
       [](HostSession& s, const nlohmann::json&) {
         if (!s.Files) return;
         // Opening the received-files folder belongs to the file transfer, not in this version.
       }},
      {"bye",
       [](HostSession& s, const nlohmann::json&) {
         // On a thread of its own: close stops this dispatcher and waits for the connection.
         startTask("bye", [self = s.shared_from_this()] { self->close(""); });
       }},
  };
  if (auto row = rows.find(t); row != rows.end()) row->second(*this, m);
}
