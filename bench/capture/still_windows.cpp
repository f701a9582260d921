// The Windows edition's capture loop on a still screen, under Wine: with no Desktop Duplication
// there, every round is a GDI copy of the display and a compare with the last frame, which is
// what a still screen costs a Windows computer whose system offers no duplication (a remote
// session, an old driver). See run-windows.
#include "still_loop.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  double seconds = 10;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
  const StillLoopFigure f = measureStillLoop(seconds, 0);
  std::printf(
      "still screen, capture loop through GDI: %.1f %% of one core, %.1f rounds/s, "
      "%.1f ms of CPU a round; %d messages sent while still; refresh %s\n",
      f.loopPercent, f.roundsPerSecond,
      f.roundsPerSecond > 0 ? 10 * f.loopPercent / f.roundsPerSecond : 0.0, f.sentWhileStill,
      f.refreshHonoured ? "honoured" : "NOT honoured");
  return f.sentWhileStill == 0 && f.refreshHonoured ? 0 : 1;
}
