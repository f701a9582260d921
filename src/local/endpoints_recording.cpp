// The support edition's session recordings. The page records what its canvas shows and hands the
// recording over as it goes, a piece every second, so that a closed tab or a crash loses at most
// the last piece; each recording goes to its own new file in "Acesso Remoto - Gravações" on this
// desktop, named after the device and the time it began, never over another file.
#include "core/app.hpp"
#include "core/timer_loop.hpp"
#include "host/file_names.hpp"
#include "local/json_handler.hpp"
#include "local/recordings.hpp"
#include "local/routes.hpp"
#include "local/services.hpp"
#include "platform/files.hpp"
#include "platform/fs_path.hpp"
#include "platform/platform.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

constexpr std::size_t pieceLimit = 16777216;  // 16 MiB: some minutes of a busy screen

// "<device> <YYYY-MM-DD HH.MM>.webm" in local time, the device's name made safe as a received
// file's is.
std::string recordingName(const std::string& device) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M", &local);
  std::string name = cleanNameElement(device);
  if (name.empty()) name = "Sessão";
  return name + " " + stamp + ".webm";
}

void record(Recordings& recordings, Response& res, const Request& req) {
  const std::string id = queryParam(req, "id");
  if (id.empty()) return replyJSON(res, {{"ok", false}, {"error", std::strerror(EINVAL)}});
  auto file = recordings.find(id);
  nlohmann::json reply = {{"ok", true}};
  if (!file && queryParam(req, "first") == "1") {
    std::string dir = platform::joinPath(platform::desktopDir(), "Acesso Remoto - Gravações");
    (void)platform::makeDirs(dir, folderMode);  // a failure shows in the creation that follows
    auto created = createNumbered(platform::joinPath(dir, recordingName(queryParam(req, "device"))));
    if (!created.ok()) return replyJSON(res, {{"ok", false}, {"error", created.error()}});
    file = std::shared_ptr<std::FILE>(created->file, std::fclose);
    recordings.add(id, file);
    reply["path"] = created->path;
  }
  if (!file) return replyJSON(res, {{"ok", false}, {"error", "gravação"}});
  const std::string& bytes = req.body();
  // The route keeps one byte past the limit, so that a longer body shows here.
  const bool written = bytes.size() <= pieceLimit &&
                       std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                       std::fflush(file.get()) == 0;
  if (queryParam(req, "last") == "1" || !written) recordings.end(id);
  if (!written)
    return replyJSON(res, {{"ok", false}, {"error", bytes.size() > pieceLimit
                                                         ? std::string(std::strerror(EFBIG))
                                                         : platform::lastErrorText()}});
  replyJSON(res, reply);
}

}  // namespace

void addRecordingEndpoint(const Services& services, Routes& r) {
  TimerLoop& timers = services.app.timers();
  // As long as the process: the sweep below and every request may still reach it at exit.
  auto* open = new Recordings([&timers] { return timers.now(); });
  timers.every(std::chrono::seconds(5), [open] { open->closeIdle(); });
  r.endpoints[r.tokenPath + "/api/record"] =
      Route([open](Response& res, const Request& req) { record(*open, res, req); }, pieceLimit + 1);
}
