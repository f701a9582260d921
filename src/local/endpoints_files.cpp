// The support edition's endpoints for files pulled from another computer: save writes them into
// the received-files folder batch by batch, openrecv shows that folder.
#include "core/app.hpp"
#include "core/text.hpp"
#include "host/file_names.hpp"
#include "local/json_handler.hpp"
#include "local/routes.hpp"
#include "local/save_pack.hpp"
#include "local/services.hpp"
#include "platform/files.hpp"
#include "platform/fs_path.hpp"
#include "platform/platform.hpp"
#include "signal/peer_name.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

using nlohmann::json;

namespace {

constexpr std::size_t batchLimit = 67108864;  // 64 MiB of file bytes per request

// A new file for the relative `name`, folders included, inside the received-files folder.
Result<SavingFile> create(const std::string& name) {
  const auto elements = safeRelativePath(name);
  std::string dir = receivedFilesDir();
  for (std::size_t i = 0; i + 1 < elements.size(); ++i) dir = platform::joinPath(dir, elements[i]);
  (void)platform::makeDirs(dir, folderMode);  // a failure shows in the creation that follows
  auto created = createNumbered(platform::joinPath(dir, elements.back()));
  if (!created.ok()) return Failure{created.error()};
  return SavingFile{std::shared_ptr<std::FILE>(created->file, std::fclose), created->path, name,
                    std::make_shared<std::int64_t>(0)};
}

// A pulled file done with, in the history under the device the page names ("peer", "pname");
// a page that names none records nothing.
void remember(App& app, const Request& req, const std::string& name, std::int64_t size, bool ok) {
  const std::string peer = queryParam(req, "peer");
  if (!isIdentity(peer)) return;
  app.history().add(peer, cleanPeerName(trimSpace(queryParam(req, "pname"))),
                    historykind::filePulled, {{"file", name}, {"size", size}, {"ok", ok}});
}

// The batch appended and flushed; the system's text when that failed.
Result<> append(std::FILE* f, std::string_view bytes) {
  // The route keeps one byte past the limit, so that a longer body shows here.
  if (bytes.size() > batchLimit) return Failure{std::strerror(EFBIG)};
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0)
    return Failure{platform::lastErrorText()};
  return {};
}

// Whole files in one request (save_pack.hpp): each is created, written and closed on its own; the
// reply lists the positions of those that failed (their partial copies deleted).
void savePack(App& app, Response& res, const Request& req) {
  const auto files = unpackFiles(req.body());
  if (!files) return replyJSON(res, {{"ok", false}, {"error", std::strerror(EINVAL)}});
  json failed = json::array();
  for (std::size_t i = 0; i < files->size(); ++i) {
    const auto& f = (*files)[i];
    const std::string name(f.name);
    const auto size = static_cast<std::int64_t>(f.bytes.size());
    auto created = create(name);
    if (!created.ok()) {
      failed.push_back(i);
      remember(app, req, name, size, false);
      continue;
    }
    const bool written = append(created->file.get(), f.bytes).ok();
    created->file.reset();  // closed before a failed copy is deleted
    remember(app, req, name, size, written);
    if (written) continue;
    platform::removeFile(created->path);
    failed.push_back(i);
  }
  replyJSON(res, {{"ok", true}, {"failed", failed}});
}

void save(App& app, Response& res, const Request& req) {
  if (queryParam(req, "pack") == "1") return savePack(app, res, req);
  const std::string id = queryParam(req, "id");
  auto file = app.savingFile(id);
  if (queryParam(req, "first") == "1") {
    // The same id begun again: the earlier copy never got its last batch.
    if (file) platform::removeFile(file->path);
    auto created = create(queryParam(req, "name"));
    if (!created.ok()) {
      remember(app, req, queryParam(req, "name"), 0, false);
      return replyJSON(res, {{"ok", false}, {"error", created.error()}});
    }
    file = *created;
    app.startSaving(id, *file);
  }
  if (!file) return replyJSON(res, {{"ok", false}, {"error", "arquivo"}});
  const auto copied = append(file->file.get(), req.body());
  if (copied.ok()) *file->written += static_cast<std::int64_t>(req.body().size());
  // Closed once the last reference goes: each batch is already flushed.
  if (queryParam(req, "last") == "1" || !copied.ok()) {
    app.stopSaving(id);
    const bool dropped = queryParam(req, "drop") == "1" || !copied.ok();
    if (dropped) platform::removeFile(file->path);
    remember(app, req, file->name, *file->written, !dropped);
  }
  if (!copied.ok()) return replyJSON(res, {{"ok", false}, {"error", copied.error()}});
  replyJSON(res, {{"ok", true}});
}

}  // namespace

void addFileEndpoints(const Services& services, Routes& r) {
  r.endpoints[r.tokenPath + "/api/save"] =
      Route([&app = services.app](Response& res, const Request& req) { save(app, res, req); },
            batchLimit + 1);
  r.endpoints[r.tokenPath + "/api/openrecv"] =
      jsonHandler([](Response& res, const Request&, const json&) {
        platform::openFolder(receivedFilesDir());
        replyJSON(res, {{"ok", true}});
      });
}
