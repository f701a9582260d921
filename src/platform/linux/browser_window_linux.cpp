// The interface window on a freedesktop desktop: a Chromium-family browser in application mode,
// named by its window class, with a desktop entry of that class so that docks and task bars group,
// pin and relaunch it as the program rather than as the browser.
#include "platform/desktop.hpp"
#include "platform/linux/desktop_entry.hpp"
#include "platform/linux/png_pixels.hpp"
#include "platform/linux/spawn.hpp"
#include "platform/linux/window_x11.hpp"
#include "platform/linux/x11_display.hpp"
#include "platform/platform.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

const char* const windowTitle = "Acesso Remoto";

// Edge before Chrome, as on Windows, then the free build most distributions ship.
const char* const candidates[] = {"microsoft-edge", "google-chrome", "chromium"};

std::string applicationsDir() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/applications";
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.local/share/applications" : "";
}

// The desktop entry whose StartupWMClass is the window's class. Written before the browser starts,
// so that the desktop finds it when the window first appears.
void writeIdentityEntry(const WindowBrand& brand) {
  const std::string dir = applicationsDir();
  if (dir.empty() || brand.relaunch.empty()) return;
  makeDirs(dir, 0755);
  writeFileSynced(
      dir + "/" + brand.identity + ".desktop",
      xdg::desktopEntryText({xdg::execQuote(brand.relaunch), "", brand.iconFile, brand.identity}),
      0644);
}

// On a task of its own, for about 15 s: looks for the window every 250 ms and gives it the
// program's icon. The browser sets the page's small favicon as the window icon once the page has
// loaded, which may come after the window appeared: the full-size icon is put back whenever it
// has been replaced, until the 15 s are over.
void brandWindow(const WindowBrand& brand) {
  std::thread([brand] {
    nameThisThread("marca janela");
    auto display = x11::openDisplay();
    if (!display || brand.iconFile.empty()) return;
    auto png = readFile(brand.iconFile);
    auto pixels = png ? decodePNG(*png) : std::nullopt;
    if (!pixels) return;
    const std::pair<unsigned long, unsigned long> ours(pixels->width, pixels->height);
    for (int look = 0; look < 60; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      auto w = x11::findWindow(display.get(), windowTitle, brand.identity);
      if (w && x11::iconSize(display.get(), *w) != ours)
        x11::setWindowIcon(display.get(), *w, pixels->width, pixels->height, pixels->argb);
    }
  }).detach();
}

}  // namespace

IconFormat iconFormat() { return {"icon.png", ".png"}; }

void openUIWindow(const std::string& url, int width, int height, const std::string& profile,
                  const WindowBrand& brand) {
  writeIdentityEntry(brand);
  for (const char* browser : candidates) {
    // The browser's own --class names the window's WM_CLASS class: the identity.
    if (posix::startDetached(
            {browser, "--app=" + url,
             "--window-size=" + std::to_string(width) + "," + std::to_string(height),
             "--user-data-dir=" + profile, "--no-first-run", "--no-default-browser-check",
             "--class=" + brand.identity})) {
      brandWindow(brand);
      return;
    }
  }
  posix::startDetached({"xdg-open", url});
}

// X11 has no foreground lock to lift.
void letRunningInstanceToFront() {}

bool bringToFront(const std::string& title, const std::string& identity) {
  auto display = x11::openDisplay();
  if (!display) return false;
  auto w = x11::findWindow(display.get(), title, identity);
  if (!w) w = x11::findWindow(display.get(), title, "");
  if (!w) return false;
  x11::raiseWindow(display.get(), *w);
  return true;
}

}  // namespace platform
