#pragma once
// A private Xvfb for tests that need a real X server. It picks a free display number itself
// (-displayfd), so tests of several developers and runs never collide.
#include <sys/types.h>

#include <string>
#include <vector>

class Xvfb {
 public:
  Xvfb() = default;
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb();

  // Starts the server and points $DISPLAY at it; false when it did not come up within 10 s.
  bool start(const std::string& screen = "1920x1080x24");
  // The same with Xnest, shown in a window at the top left of the server $DISPLAY names now.
  // Unlike Xvfb's, its keyboard and pointer produce input: what happens in that window.
  bool startNested(const std::string& screen = "800x600");

  const std::string& display() const { return display_; }

 private:
  bool launch(const char* server, const std::vector<std::string>& screenArgs);

  pid_t pid_ = -1;
  pid_t owner_ = -1;  // a forked child must not stop its parent's server
  std::string display_;
};

// One 1920×1080 server shared by every test of the process, so that connections the code under
// test keeps per thread stay valid from one test to the next. Call it from the main thread: the
// server ends with the thread that started it.
const Xvfb& sharedXvfb();
