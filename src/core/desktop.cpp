// Desktop integration that this platform does not offer yet: the viewer's keyboard capture.
#include "core/app.hpp"

void setKeyCapture(bool) {}
