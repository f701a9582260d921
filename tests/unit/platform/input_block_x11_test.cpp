// The input block and keyboard capture on a real X server whose keyboard and mouse are real slave
// devices: Xnest in a window of an Xvfb. The tests act as the local user by sending input to that
// window on the outer server (Xnest turns it into events of its own keyboard and pointer), and
// watch the inner server as an application with the focus would. Xvfb's own keyboard and mouse
// never produce input, so they could not show that a block stops anything; Xephyr's do, but
// Xephyr 21.1 crashes when a floating device is attached again.
//
// The block's guardian is this executable started again, so it has its own main.
#include "platform/input_block.hpp"
#include "platform/key_capture.hpp"
#include "platform/linux/block_notice.hpp"
#include "result_assert.hpp"
#include "xvfb.hpp"

// gtest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct DeviceState {
  int use;
  int attachment;
  bool operator==(const DeviceState&) const = default;
};

class Desk {
 public:
  static Desk& get() {
    static Desk* desk = new Desk;  // never destroyed: the servers go with the process
    return *desk;
  }

  bool ready() const { return ok_; }
  int keyboard = 0, mouse = 0;  // Xnest's devices on the inner server

  DeviceState state(int id) {
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(eye_, id, &n);
    DeviceState s{n ? info->use : -1, n ? info->attachment : -1};
    if (info) XIFreeDeviceInfo(info);
    return s;
  }

  // What the inner server did, in order, as words: "key a" (a key press reached the focused
  // window), "motion X,Y" (the pointer moved over it), "raw+a" / "raw-a" (Xnest's own keyboard
  // produced an event, whether or not the desktop got it), "float keyboard"
  // / "attach mouse" (a device left or joined its master).
  std::size_t mark() {
    pump();
    return seen_.size();
  }
  bool waitSeen(const std::string& what, std::size_t from, std::chrono::milliseconds limit = 10s) {
    return waitUntil(
        [&] {
          return std::find(seen_.begin() + static_cast<long>(std::min(from, seen_.size())),
                           seen_.end(), what) != seen_.end();
        },
        limit);
  }
  // Waits for `done`, making round trips to the inner server meanwhile. Xnest may read the outer
  // server's events into its Xlib queue just before it sleeps (while it looks for exposures) and
  // then handles them only when something wakes it: a desktop that waits in silence could leave
  // the local user's keys unseen for good.
  template <class Done>
  bool waitUntil(Done done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      pump();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      XSync(eye_, False);
      if (!XPending(eye_)) std::this_thread::sleep_for(2ms);
    }
  }
  // For failure messages.
  std::string seenFrom(std::size_t from) {
    pump();
    std::string all;
    for (std::size_t i = from; i < seen_.size(); ++i) all += seen_[i] + "; ";
    return all;
  }
  bool seenSince(const std::string& what, std::size_t from) {
    pump();
    return std::find(seen_.begin() + static_cast<long>(from), seen_.end(), what) != seen_.end();
  }

  // The local user's hands: input to Xnest's window on the outer server.
  void hold(const char* keysym, bool down) {
    XTestFakeKeyEvent(hand_, XKeysymToKeycode(hand_, XStringToKeysym(keysym)), down, CurrentTime);
    XFlush(hand_);
  }
  // Presses and lets go a key of the local keyboard; true once the inner server has handled it.
  bool typeLocal(const char* keysym) {
    const auto from = mark();
    hold(keysym, true);
    hold(keysym, false);
    return waitSeen(std::string("raw-") + keysym, from);
  }
  // Moves the local mouse. The nested server handles its window's events in order, so the caller
  // learns that the move has been handled from a key typed after it.
  void moveLocal(int x, int y) {
    XTestFakeMotionEvent(hand_, 0, x, y, CurrentTime);
    XFlush(hand_);
  }
  // The block's notices on the desktop: mapped override-redirect windows titled with its text.
  int notices() {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    int found = 0;
    if (!XQueryTree(eye_, DefaultRootWindow(eye_), &root, &parent, &kids, &n)) return 0;
    const Atom name = XInternAtom(eye_, "_NET_WM_NAME", False);
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(eye_, kids[i], &a) || a.map_state != IsViewable ||
          !a.override_redirect)
        continue;
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(eye_, kids[i], name, 0, 256, False, AnyPropertyType, &type, &format,
                             &count, &after, &data) == Success &&
          data && std::string_view(reinterpret_cast<char*>(data), count) == platform::blockNoticeText)
        ++found;
      if (data) XFree(data);
    }
    if (kids) XFree(kids);
    return found;
  }
  // Synthetic input on the inner server, as the technician's is.
  void typeSynthetic(const char* keysym) {
    const KeyCode k = XKeysymToKeycode(eye_, XStringToKeysym(keysym));
    XTestFakeKeyEvent(eye_, k, True, CurrentTime);
    XTestFakeKeyEvent(eye_, k, False, CurrentTime);
    XFlush(eye_);
  }
  void setAttachment(int id, int master) {
    XIAnyHierarchyChangeInfo c{};
    if (master) {
      c.attach.type = XIAttachSlave;
      c.attach.deviceid = id;
      c.attach.new_master = master;
    } else {
      c.detach.type = XIDetachSlave;
      c.detach.deviceid = id;
    }
    XIChangeHierarchy(eye_, &c, 1);
    XSync(eye_, False);
  }
  // The focused window's title, which keyboard capture looks for.
  void title(const char* name) {
    XStoreName(eye_, win_, name);
    XSync(eye_, False);
  }
  // Another client's grab of `keysym` with `modifiers` on the local keyboard, or its release.
  void holdGrab(const char* keysym, int modifiers, bool on) {
    const KeyCode k = XKeysymToKeycode(eye_, XStringToKeysym(keysym));
    XIGrabModifiers mods{modifiers, 0};
    if (on) {
      unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
      XIEventMask mask{keyboard, sizeof bits, bits};
      XIGrabKeycode(eye_, keyboard, k, DefaultRootWindow(eye_), XIGrabModeAsync, XIGrabModeAsync,
                    False, &mask, 1, &mods);
    } else {
      XIUngrabKeycode(eye_, keyboard, k, DefaultRootWindow(eye_), 1, &mods);
    }
    XSync(eye_, False);
  }

 private:
  Desk() {
    if (!outer_.start("1024x768x24") || !inner_.startNested("800x600")) return;
    hand_ = XOpenDisplay(outer_.display().c_str());
    eye_ = XOpenDisplay(inner_.display().c_str());
    if (!hand_ || !eye_) return;
    int event, error;
    if (!XQueryExtension(eye_, "XInputExtension", &opcode_, &event, &error)) return;
    int n = 0;
    XIDeviceInfo* all = XIQueryDevice(eye_, XIAllDevices, &n);
    for (int i = 0; i < n; ++i) {
      if (!std::strcmp(all[i].name, "Xnest keyboard")) keyboard = all[i].deviceid;
      if (!std::strcmp(all[i].name, "Xnest pointer")) mouse = all[i].deviceid;
    }
    XIFreeDeviceInfo(all);
    Window root = DefaultRootWindow(eye_);
    win_ = XCreateSimpleWindow(eye_, root, 0, 0, 800, 600, 0, 0, 0);
    XSelectInput(eye_, win_, KeyPressMask | PointerMotionMask);
    XMapWindow(eye_, win_);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_HierarchyChanged);
    XIEventMask mask{XIAllDevices, sizeof bits, bits};
    XISelectEvents(eye_, root, &mask, 1);
    XSync(eye_, False);
    XSetInputFocus(eye_, win_, RevertToPointerRoot, CurrentTime);
    // Xnest gets the outer server's keys while the pointer is over its window.
    XTestFakeMotionEvent(hand_, 0, 5, 5, CurrentTime);
    XSync(hand_, False);
    const auto from = mark();
    moveLocal(6, 6);
    ok_ = keyboard && mouse && waitSeen("motion 6,6", from);
  }

  std::string device(int id) const {
    return id == keyboard ? "keyboard" : id == mouse ? "mouse" : std::to_string(id);
  }

  void pump() {
    while (XPending(eye_)) {
      XEvent ev;
      XNextEvent(eye_, &ev);
      if (ev.type == KeyPress) {
        seen_.push_back(std::string("key ") + XKeysymToString(XLookupKeysym(&ev.xkey, 0)));
      } else if (ev.type == MotionNotify) {
        seen_.push_back("motion " + std::to_string(ev.xmotion.x) + "," +
                        std::to_string(ev.xmotion.y));
      } else if (ev.xcookie.type == GenericEvent && ev.xcookie.extension == opcode_ &&
                 XGetEventData(eye_, &ev.xcookie)) {
        if (ev.xcookie.evtype == XI_HierarchyChanged) {
          auto* h = static_cast<XIHierarchyEvent*>(ev.xcookie.data);
          for (int i = 0; i < h->num_info; ++i) {
            if (h->info[i].flags & XISlaveDetached)
              seen_.push_back("float " + device(h->info[i].deviceid));
            if (h->info[i].flags & XISlaveAttached)
              seen_.push_back("attach " + device(h->info[i].deviceid));
          }
        } else {
          auto* raw = static_cast<XIRawEvent*>(ev.xcookie.data);
          if (raw->deviceid == raw->sourceid && raw->deviceid == keyboard) {
            const KeySym sym = XkbKeycodeToKeysym(eye_, static_cast<KeyCode>(raw->detail), 0, 0);
            seen_.push_back((ev.xcookie.evtype == XI_RawKeyPress ? "raw+" : "raw-") +
                            std::string(XKeysymToString(sym)));
          }
        }
        XFreeEventData(eye_, &ev.xcookie);
      }
    }
  }

  Xvfb outer_, inner_;
  Display* hand_ = nullptr;
  Display* eye_ = nullptr;
  Window win_ = 0;
  int opcode_ = 0;
  bool ok_ = false;
  std::vector<std::string> seen_;
};

// The children of `parent` (this process by default) other than the X servers, as "pid state": a
// guardian that outlived its block shows here, running or as a zombie.
std::vector<std::string> strayChildren(pid_t parent = getpid()) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream f(entry.path() / "stat");
    std::string line;
    if (!std::getline(f, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    const std::string comm = line.substr(line.find('(') + 1, close - line.find('(') - 1);
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != parent)
      continue;
    if (comm != "Xvfb" && comm != "Xnest")
      found.push_back(entry.path().filename().string() + " " + state);
  }
  return found;
}

class InputBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desk.ready()) << "Xvfb with Xnest in it did not come up: " << desk.seenFrom(0);
    keyboardBefore = desk.state(desk.keyboard);
    mouseBefore = desk.state(desk.mouse);
    ASSERT_EQ(keyboardBefore.use, XISlaveKeyboard);
    ASSERT_EQ(mouseBefore.use, XISlavePointer);
  }

  void expectGivenBack() {
    EXPECT_EQ(desk.state(desk.keyboard), keyboardBefore);
    EXPECT_EQ(desk.state(desk.mouse), mouseBefore);
    EXPECT_EQ(strayChildren(), std::vector<std::string>{});
    // And the desktop has its keyboard again.
    const auto from = desk.mark();
    ASSERT_TRUE(desk.typeLocal("c"));
    EXPECT_TRUE(desk.waitSeen("key c", from));
  }

  Desk& desk = Desk::get();
  DeviceState keyboardBefore{}, mouseBefore{};
};

TEST_F(InputBlock, StopsTheLocalKeyboardAndMouseButNotSyntheticInputAndGivesBackWhatItTook) {
  ASSERT_TRUE(succeeded(platform::blockInput(true)));
  EXPECT_EQ(desk.state(desk.keyboard).use, XIFloatingSlave);
  EXPECT_EQ(desk.state(desk.mouse).use, XIFloatingSlave);
  // The person at the computer is told, above every window, on its one monitor.
  EXPECT_TRUE(desk.waitUntil([&] { return desk.notices() == 1; })) << desk.notices() << " notices";
  // Blocking again keeps the one block, with its one guardian.
  EXPECT_TRUE(succeeded(platform::blockInput(true)));
  EXPECT_EQ(strayChildren().size(), 1u);

  const auto from = desk.mark();
  desk.moveLocal(300, 200);
  ASSERT_TRUE(desk.typeLocal("a")) << desk.seenFrom(from);
  // The server handled both before this synthetic key, so a delivered one would show before it.
  desk.typeSynthetic("b");
  ASSERT_TRUE(desk.waitSeen("key b", from));
  EXPECT_FALSE(desk.seenSince("key a", from));
  EXPECT_FALSE(desk.seenSince("motion 300,200", from));

  EXPECT_TRUE(succeeded(platform::blockInput(false)));
  expectGivenBack();
  EXPECT_TRUE(desk.waitUntil([&] { return desk.notices() == 0; })) << "the notice outlived the block";
  // A release without a block is harmless.
  EXPECT_TRUE(succeeded(platform::blockInput(false)));
}

TEST_F(InputBlock, GivesBackOnlyTheDevicesItTook) {
  desk.setAttachment(desk.mouse, 0);  // floated by someone else before the block
  ASSERT_TRUE(succeeded(platform::blockInput(true)));
  ASSERT_TRUE(succeeded(platform::blockInput(false)));
  EXPECT_EQ(desk.state(desk.keyboard), keyboardBefore);
  EXPECT_EQ(desk.state(desk.mouse).use, XIFloatingSlave);
  desk.setAttachment(desk.mouse, mouseBefore.attachment);
  expectGivenBack();
}

TEST_F(InputBlock, TakesAgainAKeyboardAttachedWhileItHolds) {
  ASSERT_TRUE(succeeded(platform::blockInput(true)));
  const auto from = desk.mark();
  desk.setAttachment(desk.keyboard, keyboardBefore.attachment);
  ASSERT_TRUE(desk.waitSeen("attach keyboard", from));
  ASSERT_TRUE(desk.waitSeen("float keyboard", from + 1));
  ASSERT_TRUE(succeeded(platform::blockInput(false)));
  expectGivenBack();
}

TEST_F(InputBlock, CtrlAltDelOnTheLocalKeyboardEndsIt) {
  std::promise<void> told;
  ASSERT_TRUE(succeeded(platform::blockInput(true, [&] { told.set_value(); })));
  for (const char* k : {"Control_L", "Alt_L", "Delete"}) desk.hold(k, true);
  for (const char* k : {"Delete", "Alt_L", "Control_L"}) desk.hold(k, false);
  auto released = told.get_future();
  ASSERT_TRUE(desk.waitUntil([&] { return released.wait_for(0s) == std::future_status::ready; }));
  expectGivenBack();
  // The technician's release after the user's finds nothing left to do.
  EXPECT_TRUE(succeeded(platform::blockInput(false)));
  // A new block works as the first did.
  ASSERT_TRUE(succeeded(platform::blockInput(true)));
  EXPECT_EQ(desk.state(desk.keyboard).use, XIFloatingSlave);
  ASSERT_TRUE(succeeded(platform::blockInput(false)));
  expectGivenBack();
}

TEST_F(InputBlock, EndsWhenTheProgramHoldingItIsKilled) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const char ok = platform::blockInput(true).ok() ? '+' : '-';
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  const std::string holderPipe =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(ready[0])).string();
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(ok, '+');
  EXPECT_EQ(desk.state(desk.keyboard).use, XIFloatingSlave);
  // The holder's descriptors (the pipe above among them: not close-on-exec) stay with the holder.
  // The guardian's notice may have pipes of its own toolkit's; the holder's is not among them.
  const auto guardians = strayChildren(holder);
  ASSERT_EQ(guardians.size(), 1u);
  std::vector<std::string> inherited;
  for (const auto& fd : std::filesystem::directory_iterator(
           "/proc/" + guardians[0].substr(0, guardians[0].find(' ')) + "/fd")) {
    std::error_code gone;
    if (std::filesystem::read_symlink(fd.path(), gone).string() == holderPipe)
      inherited.push_back(fd.path().filename().string());
  }
  EXPECT_EQ(inherited, std::vector<std::string>{}) << holderPipe;

  const auto from = desk.mark();
  kill(holder, SIGKILL);
  ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
  EXPECT_TRUE(desk.waitSeen("attach keyboard", from));
  EXPECT_TRUE(desk.waitSeen("attach mouse", from));
  // The guardian, now this process's child (a subreaper), ends after giving the devices back.
  const auto stray = strayChildren();
  ASSERT_EQ(stray.size(), 1u);
  const pid_t guard = std::stoi(stray[0]);
  int status = -1;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (waitpid(guard, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expectGivenBack();
}

TEST_F(InputBlock, WithoutADisplayFailsAndLeavesNothingBehind) {
  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  const auto result = platform::blockInput(true);
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_TRUE(failedWith(result, "sem tela"));
  expectGivenBack();
}

// Keyboard capture's grabs on the same real keyboard: one that another client holds already is
// logged, and the capture goes on with the others.
TEST(KeyCapture, AGrabAnotherClientHoldsIsLoggedAndTheOthersStillTake) {
  Desk& desk = Desk::get();
  ASSERT_TRUE(desk.ready());
  std::mutex mu;
  std::vector<platform::KeyEvent> taken;
  std::vector<std::string> notes;
  desk.title("Acesso Remoto");
  desk.holdGrab("Tab", Mod1Mask, true);
  platform::captureSystemKeys(
      true,
      [&](const platform::KeyEvent& k) {
        std::lock_guard lock(mu);
        taken.push_back(k);
      },
      [&](const std::string& note) {
        std::lock_guard lock(mu);
        notes.push_back(note);
      });
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("tecla ") &&
                notes[0].ends_with(" já tomada por outro programa em 1 de 128 combinações de "
                                   "modificadores"))
        << notes[0];
  }
  ASSERT_TRUE(desk.typeLocal("Super_L"));
  EXPECT_TRUE(desk.waitUntil([&] {
    std::lock_guard lock(mu);
    return taken.size() == 2;
  }));
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(taken, (std::vector<platform::KeyEvent>{{0x5B, true, true}, {0x5B, true, false}}));
  }
  platform::captureSystemKeys(false, {});
  desk.holdGrab("Tab", Mod1Mask, false);
  desk.title("");
  const auto from = desk.mark();
  ASSERT_TRUE(desk.typeLocal("Super_L"));
  EXPECT_TRUE(desk.waitSeen("key Super_L", from));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == platform::inputBlockGuardArg)
    return platform::runInputBlockGuard(argc, argv);
  // A guardian whose program was killed becomes this process's child, so a test can see it end.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
