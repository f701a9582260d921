#pragma once
// What a pull sends: the copied files, and the regular files inside the copied folders.
#include <cstdint>
#include <string>
#include <vector>

struct PullItem {
  std::string abs;  // full path on this computer
  // Name on the technician's side: a copied file's own name; for a file in a copied folder, its
  // path from that folder's parent with "/" between elements, so it starts with the folder's name.
  std::string rel;
  std::int64_t size;  // when the list was made
  bool walked;        // found inside a copied folder: must not be reached through a link
};

// `copied` in clipboard order. A copied path is followed if it is a link; inside a copied folder
// nothing is. Only regular files are taken (a pipe or device could be read forever), inside folders
// depth first in byte order of names, and only while the list holds fewer than 5000 items.
// Unreadable paths and folders are skipped.
std::vector<PullItem> listPullItems(const std::vector<std::string>& copied);
