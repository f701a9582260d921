// The interface window: raised when a page of it is open, else opened in a browser window of its
// own, branded as the program.
#include "core/app.hpp"
#include "core/build.hpp"
#include "core/log.hpp"
#include "core/program_icon.hpp"
#include "platform/desktop.hpp"

void App::openUI() {
  bool pageOpen;
  {
    std::lock_guard lock(mu_);
    pageOpen = !subs_.empty();
  }
  // A page connected but no window of that title: it is a tab of some other browser, and the
  // program's own window is opened beside it.
  const std::string identity = windowIdentity();
  if (pageOpen && platform::bringToFront("Acesso Remoto", identity)) return;
  const bool support = isSupport();
  platform::openUIWindow(launchURL(), support ? 1180 : 440, support ? 800 : 680, dir_ + "/janela",
                         {identity, iconFile(), platform::launchExe(programFile()),
                          [](const std::string& line) { logLine(line); }});
}
