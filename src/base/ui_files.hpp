#pragma once
#include <cstddef>

// One file of the interface, embedded at build time (tools/embed-ui.cmake).
struct UiFile {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

// Ends with an entry whose name is null.
extern const UiFile uiFiles[];
