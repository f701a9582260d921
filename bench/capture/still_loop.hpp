#pragma once
// The capture loop itself on a still screen: its CPU with a live session, and that it still
// honours a refresh.

struct StillLoopFigure {
  double loopPercent = 0;     // CPU of this process while the loop runs, in % of one core
  double serverPercent = -1;  // CPU of the X server meanwhile, when its pid is known
  double roundsPerSecond = 0;
  int sentWhileStill = 0;  // messages sent during the still period (0 expected)
  bool refreshHonoured = false;
};

// Runs captureLoop against a stand-in session that accepts everything at once, waits for its first
// frame, then measures over `seconds` of a still screen. `serverPid` ≤ 0: the server is not
// measured.
StillLoopFigure measureStillLoop(double seconds, int serverPid);
