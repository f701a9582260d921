// The support edition's session recordings. The page records what its canvas shows and hands the
// recording over as it goes, a piece every second, so that a closed tab or a crash loses at most
// the last piece; each recording goes to its own new file in "Acesso Remoto - Gravações" on this
// desktop, named after the device and the time it began, never over another file.
#include "host/file_names.hpp"
#include "local/json_handler.hpp"
#include "local/routes.hpp"
#include "local/services.hpp"
#include "platform/files.hpp"
#include "platform/fs_path.hpp"
#include "platform/platform.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr std::size_t pieceLimit = 16777216;  // 16 MiB: some minutes of a busy screen

// The recordings under way, by the page's id for each. A recording whose page went away keeps
// what it was given: nothing here deletes a piece already written.
class Recordings {
 public:
  std::shared_ptr<std::FILE> find(const std::string& id) {
    std::lock_guard lock(mu_);
    auto it = open_.find(id);
    return it == open_.end() ? nullptr : it->second;
  }
  void add(const std::string& id, std::shared_ptr<std::FILE> file) {
    std::lock_guard lock(mu_);
    open_[id] = std::move(file);
  }
  void end(const std::string& id) {
    std::lock_guard lock(mu_);
    open_.erase(id);
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<std::FILE>> open_;
};

Recordings& recordings() {
  static Recordings r;
  return r;
}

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

void record(Response& res, const Request& req) {
  const std::string id = queryParam(req, "id");
  if (id.empty()) return replyJSON(res, {{"ok", false}, {"error", std::strerror(EINVAL)}});
  auto file = recordings().find(id);
  nlohmann::json reply = {{"ok", true}};
  if (!file && queryParam(req, "first") == "1") {
    std::string dir = platform::joinPath(platform::desktopDir(), "Acesso Remoto - Gravações");
    (void)platform::makeDirs(dir, folderMode);  // a failure shows in the creation that follows
    auto created = createNumbered(platform::joinPath(dir, recordingName(queryParam(req, "device"))));
    if (!created.ok()) return replyJSON(res, {{"ok", false}, {"error", created.error()}});
    file = std::shared_ptr<std::FILE>(created->file, std::fclose);
    recordings().add(id, file);
    reply["path"] = created->path;
  }
  if (!file) return replyJSON(res, {{"ok", false}, {"error", "gravação"}});
  const std::string& bytes = req.body();
  // The route keeps one byte past the limit, so that a longer body shows here.
  const bool written = bytes.size() <= pieceLimit &&
                       std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                       std::fflush(file.get()) == 0;
  if (queryParam(req, "last") == "1" || !written) recordings().end(id);
  if (!written)
    return replyJSON(res, {{"ok", false}, {"error", bytes.size() > pieceLimit
                                                         ? std::string(std::strerror(EFBIG))
                                                         : platform::lastErrorText()}});
  replyJSON(res, reply);
}

}  // namespace

void addRecordingEndpoint(const Services&, Routes& r) {
  r.endpoints[r.tokenPath + "/api/record"] = Route(record, pieceLimit + 1);
}
