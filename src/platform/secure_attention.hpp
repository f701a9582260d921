#pragma once
// Ctrl+Alt+Del as the system takes it. Windows keeps the combination to itself: synthetic key
// presses never raise it, only SendSAS (sas.dll) does, and Windows honours that only as its
// SoftwareSASGeneration policy allows: from a service running as LocalSystem, or from an
// application with UI access. X11 keeps no combination for itself: the desktop's own binding, if any, acts on
// the keys as they come.
#include "base/result.hpp"

namespace platform {

enum class SecureAttention {
  raised,  // the system raised it
  asKeys,  // nothing of the system's: the caller presses the keys as ordinary input
};

// On failure, the text for the technician: why this computer cannot raise it.
Result<SecureAttention> secureAttention();

}  // namespace platform
