#pragma once
#include <cstddef>
#include <string>

// n bytes from the system's secure random source as 2n lower-case hex digits, high half first.
// The source is taken not to fail; if it does, the process stops.
std::string randHex(std::size_t n);
