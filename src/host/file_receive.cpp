// Files the viewer sends: "begin" opens a new file in the received-files folder, binary messages
// are appended to it as they come, "end" closes it and tells the viewer where it is. One file at a
// time; one that does not arrive whole, or that the technician cancels, is deleted.
#include "host/control_messages.hpp"
#include "host/file_messages.hpp"
#include "host/file_names.hpp"
#include "host/host_session.hpp"
#include "platform/files.hpp"
#include "platform/fs_path.hpp"
#include "platform/platform.hpp"

#include <variant>

namespace {

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

nlohmann::json outcome(const std::string& id, const char* key, const std::string& value) {
  return {{"t", control::out::file}, {"id", id}, {key, value}};
}

}  // namespace

void HostSession::onFile(std::string_view data, bool binary) {
  if (binary) return receiveBytes(data);
  auto msg = filemsg::decode(data);
  if (!msg) return;
  if (auto* begin = std::get_if<filemsg::Begin>(&*msg))
    beginReceive(begin->id, begin->name, begin->size);
  else if (auto* end = std::get_if<filemsg::End>(&*msg))
    endReceive(end->id);
  else
    cancelReceive(std::get<filemsg::Cancel>(*msg).id);
}

void HostSession::beginReceive(const std::string& id, const std::string& name,
                               std::int64_t size) {
  if (!Files) {
    sendCtl(outcome(id, "error", "O cliente não permitiu o envio de arquivos."));
    return;
  }
  failFile("Envio interrompido.");  // a file still open is abandoned; none, nothing happens
  if (ended()) return;  // close has already cleared up: a file opened now would stay behind

  auto created = createNumbered(platform::joinPath(receivedFilesDir(), safeFileName(name)));
  if (!created.ok()) {
    sendCtl(outcome(id, "error", "Não foi possível criar o arquivo no computador remoto."));
    return;
  }
  std::lock_guard lock(recvMu);
  // close raises `done` before it takes this lock to delete the open file: looked at here, under
  // the lock, either close sees this file or this sees close.
  if (ended()) {
    std::fclose(created->file);
    platform::removeFile(created->path);
    return;
  }
  recv = created->file;
  recvID = id;
  recvPath = created->path;
  recvSize = 0;
  recvExpected = size;
}

void HostSession::receiveBytes(std::string_view bytes) {
  bool failed = false;
  {
    std::lock_guard lock(recvMu);
    if (!recv) return;  // refused or abandoned: the viewer stops at its next message
    // Flushed at once: the file holds what arrived, and a full disk shows on this message.
    failed =
        std::fwrite(bytes.data(), 1, bytes.size(), recv) != bytes.size() || std::fflush(recv) != 0;
    if (!failed) recvSize += static_cast<std::int64_t>(bytes.size());
  }
  if (failed)
    failFile("Não foi possível gravar o arquivo: " + platform::lastErrorText());
  else
    showTransfersSoon();
}

void HostSession::endReceive(const std::string& id) {
  std::string path;
  std::int64_t size;
  bool closed;
  {
    std::lock_guard lock(recvMu);
    if (!recv || id != recvID) return;
    closed = std::fclose(recv) == 0;
    recv = nullptr;
    path = recvPath;
    size = recvSize;
    recvPath.clear();
    recvID.clear();
  }
  if (!closed) {
    const std::string why = platform::lastErrorText();
    platform::removeFile(path);
    recordTransfer(baseName(path), size, true, false);
    sendCtl(outcome(id, "error", "Não foi possível gravar o arquivo: " + why));
    return;
  }
  recordTransfer(baseName(path), size, true, true);
  sendCtl(outcome(id, "path", path));
}

// The page has given up on the file and waits for no answer; the local user's list says what
// became of it.
void HostSession::cancelReceive(const std::string& id) {
  {
    std::lock_guard lock(recvMu);
    if (!recv || id != recvID) return;  // finished or failed already: nothing is left of it
  }
  auto left = closeReceivedFile();
  if (left) recordTransfer(baseName(left->path), left->size, true, false, true);
}

void HostSession::failFile(const std::string& text) {
  auto left = closeReceivedFile();
  if (!left) return;
  recordTransfer(baseName(left->path), left->size, true, false);
  sendCtl(outcome(left->id, "error", text));
}
