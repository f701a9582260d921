#include "core/build.hpp"

// The edition of this executable: the technician, who can also control others.
const std::string edition = "suporte";
