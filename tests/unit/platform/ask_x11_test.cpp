// gtest before Xlib: Xlib's macros (None, Bool...) break gtest's headers.
#include <gtest/gtest.h>

#include "platform/linux/x11_display.hpp"
#include "platform/platform.hpp"
#include "xvfb.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A UTF-8 window property as text; empty when missing.
std::string textProperty(Display* d, Window w, const char* name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 16, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 8)
    out.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return out;
}

bool hasAtom(Display* d, Window w, const char* property, const char* atom) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool found = false;
  const Atom want = XInternAtom(d, atom, False);
  if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32)
    for (unsigned long i = 0; i < count; ++i)
      found = found || reinterpret_cast<Atom*>(data)[i] == want;
  if (data) XFree(data);
  return found;
}

// The mapped top-level window whose _NET_WM_NAME is `title`, waiting up to 20 s for it.
Window findBox(Display* d, const std::string& title) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
      for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable &&
            textProperty(d, kids[i], "_NET_WM_NAME") == title)
          found = kids[i];
      }
      if (kids) XFree(kids);
    }
    if (found) return found;
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

void pressKey(Display* d, KeySym key) {
  const KeyCode code = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
}

// The box on a real display: the accented title arrives intact, as UTF-8 and as Latin-1 for
// window managers that read only the older property (not "TÃ©cnico"); the box asks to stay above
// other windows; and the keyboard alone can only refuse or dismiss.
TEST(NativeAsk, AccentsOnTopAndNoByDefault) {
  ASSERT_FALSE(sharedXvfb().display().empty()) << "Xvfb did not start";
  auto dpy = platform::x11::openDisplay();
  ASSERT_TRUE(dpy);
  Display* d = dpy.get();
  const struct {
    KeySym key;
    platform::Answer want;
  } cases[] = {
      {XK_Return, {true, false}},
      {XK_space, {true, false}},
      {XK_Escape, {false, false}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string title = "Técnico - ação " + std::to_string(++n);
    auto answer = std::async(std::launch::async, [title] {
      return platform::nativeAsk(
          title, "Técnico (ID 123 456 789) quer controlar <b>este</b> computador \\n & mais.");
    });
    const Window box = findBox(d, title);
    ASSERT_NE(box, 0u) << title;
    EXPECT_EQ(textProperty(d, box, "WM_NAME"),
              "T\xe9"
              "cnico - a\xe7\xe3o " +
                  std::to_string(n))
        << "the ICCCM title in Latin-1, for window managers that read only that";
    EXPECT_TRUE(hasAtom(d, box, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
    XSetInputFocus(d, box, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    // A key that comes before GTK has taken in the focus change is lost: press again until the
    // box answers.
    for (int i = 0; i < 10 && answer.wait_for(0s) != std::future_status::ready; ++i) {
      pressKey(d, c.key);
      answer.wait_for(2s);
    }
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready) << title;
    const auto got = answer.get();
    EXPECT_EQ(got.answered, c.want.answered) << title;
    EXPECT_EQ(got.yes, c.want.yes) << title;
  }
}

// A request's text is a long sentence: the box breaks it into lines instead of growing as wide as
// the sentence (it once took 1 100 pixels of a 1 280-pixel screen).
TEST(NativeAsk, ALongTextMakesANarrowBox) {
  ASSERT_FALSE(sharedXvfb().display().empty()) << "Xvfb did not start";
  auto dpy = platform::x11::openDisplay();
  ASSERT_TRUE(dpy);
  Display* d = dpy.get();
  const std::string title = "Técnico - caixa estreita";
  auto answer = std::async(std::launch::async, [title] {
    return platform::nativeAsk(
        title,
        "Ana - Suporte TI (ID 920 588 506) quer controlar este computador, com transferência de "
        "arquivos e ações como administrador (o sistema pede a senha de um administrador).\n\n"
        "Permitir o acesso remoto?");
  });
  const Window box = findBox(d, title);
  ASSERT_NE(box, 0u);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(d, box, &a));
  EXPECT_LE(a.width, 720) << "the box is " << a.width << " pixels wide";
  XSetInputFocus(d, box, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  for (int i = 0; i < 10 && answer.wait_for(0s) != std::future_status::ready; ++i) {
    pressKey(d, XK_Escape);
    answer.wait_for(2s);
  }
  ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
}

}  // namespace
