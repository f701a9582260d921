#include "core/build.hpp"

// The edition of this executable: the person being helped.
const std::string edition = "cliente";
