#pragma once
// An App with its data in a fresh folder and its timers on a clock the test moves.
#include "core/app.hpp"
#include "manual_clock.hpp"
#include "temp_dir.hpp"

struct AppOnAClock {
  ManualClock clock;
  TimerLoop timers{clock.now()};
  TempDir dir;
  App app{dir.path, timers};

  AppOnAClock() { app.loadConfig(); }
  // Moves the clock and runs the timers that came due.
  void advance(std::chrono::seconds by) {
    clock.t += by;
    timers.runDue();
  }
};
