#include "host/file_names.hpp"

#include "platform/files.hpp"
#include "platform/fs_path.hpp"
#include "platform/platform.hpp"

namespace {

constexpr int maxNumber = 500;
constexpr int fileMode = 0644;

bool forbidden(unsigned char c) {
  return c < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
         c == '|' || c == '?' || c == '*';
}

// "C:" alone: what is left of "C:\" once the trailing separator is gone.
bool driveLetter(const std::string& s) {
  return s.size() == 2 && s[1] == ':' &&
         ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
}

// Windows opens these names as devices in every folder, whatever follows the first full stop and in
// any letter case ("nul.txt" is the null device: its bytes vanish). The superscript digits count
// as digits there.
bool deviceName(std::string word) {
  while (!word.empty() && word.back() == ' ') word.pop_back();  // "nul .txt" is the device too
  for (char& c : word)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (word == "CON" || word == "PRN" || word == "AUX" || word == "NUL" || word == "CONIN$" ||
      word == "CONOUT$")
    return true;
  if (word.rfind("COM", 0) != 0 && word.rfind("LPT", 0) != 0) return false;
  const std::string digit = word.substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

std::string receivedFilesDir() {
  std::string dir = platform::joinPath(platform::desktopDir(), "Acesso Remoto - Recebidos");
  (void)platform::makeDirs(dir, folderMode);
  return dir;
}

std::string cleanNameElement(const std::string& element) {
  std::string out = element;
  for (char& c : out)
    if (forbidden(static_cast<unsigned char>(c))) c = '_';
  const auto first = out.find_first_not_of(" .");
  if (first == std::string::npos) return {};
  const auto last = out.find_last_not_of(" .");
  out = out.substr(first, last - first + 1);
  // A device's name becomes a file's: "_" after the stem ("nul.txt" is stored as "nul_.txt").
  const auto dot = out.find('.');
  const std::string stem = out.substr(0, dot);
  if (deviceName(stem)) {
    auto end = stem.find_last_not_of(' ');
    out.insert(end + 1, "_");
  }
  return out;
}

std::string safeFileName(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c == '\\') c = '/';
  while (!s.empty() && s.back() == '/') s.pop_back();
  if (auto slash = s.rfind('/'); slash != std::string::npos) s = s.substr(slash + 1);
  // A drive letter only counts as one on its own: "a:b.txt" is a name with a colon in it.
  if (driveLetter(s)) s.clear();
  s = cleanNameElement(s);
  return s.empty() ? "arquivo" : s;
}

std::vector<std::string> safeRelativePath(const std::string& rel) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= rel.size()) {
    std::size_t end = rel.find_first_of("/\\", start);
    if (end == std::string::npos) end = rel.size();
    if (auto element = cleanNameElement(rel.substr(start, end - start)); !element.empty())
      out.push_back(std::move(element));
    start = end + 1;
  }
  if (out.empty()) out.push_back("arquivo");
  return out;
}

std::string numberedPath(const std::string& path, int n) {
  const auto slash = path.find_last_of("/\\");
  auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  return path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
}

Result<CreatedFile> createNumbered(const std::string& path) {
  std::string candidate = path;
  for (int n = 1;; ++n) {
    auto made = platform::createNew(candidate, fileMode);
    if (made.file) return CreatedFile{made.file, candidate};
    if (!made.taken || n > maxNumber) return Failure{made.error};
    candidate = numberedPath(path, n);
  }
}
