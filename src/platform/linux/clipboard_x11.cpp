// On X the clipboard is not a store but a promise: the program that owns the CLIPBOARD selection
// hands the text to each program that asks for it. So the text lives here, served by a thread of
// its own with its own connection, for as long as no other program takes the selection over.
#include "platform/clipboard.hpp"
#include "platform/linux/x11_backend.hpp"
#include "platform/linux/selection_reply.hpp"
#include "platform/linux/x11_display.hpp"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

using namespace std::chrono_literals;

// The caller's patience, and the owner thread's for taking the selection (10 tries, 20 ms apart).
constexpr auto callerWait = 250ms;
constexpr int takeTries = 10;
constexpr auto takePause = 20ms;
constexpr auto threadStart = 5s;

struct Request {
  std::string text;
  bool done = false;
  bool abandoned = false;  // the caller stopped waiting: the text must not stay on the clipboard
  Result<> result;
};

class ClipboardOwner {
 public:
  Result<> set(const std::string& text) {
    auto req = std::make_shared<Request>();
    req->text = text;
    std::unique_lock lock(mu_);
    if (!running_) {
      running_ = true;
      ready_ = false;
      std::thread([this] { run(); }).detach();
      // Opening the display is not part of taking the selection: on a loaded machine it alone can
      // outlast the caller's patience, so that starts counting once the owner thread is ready.
      cv_.wait_for(lock, threadStart, [&] { return ready_ || !running_; });
      if (!running_) return Failure{"não foi possível colar"};
    }
    pending_ = req;
    wake();
    if (!cv_.wait_for(lock, callerWait, [&] { return req->done; })) {
      req->abandoned = true;
      return Failure{"área de transferência ocupada"};
    }
    return req->result;
  }

 private:
  void wake() {
    if (pipe_[1] >= 0) {
      const char b = 1;
      [[maybe_unused]] auto n = ::write(pipe_[1], &b, 1);
    }
  }

  // Runs for the life of the process once the display opened; ends when it cannot, so that a
  // later paste tries again.
  void run() {
    x11::DisplayPtr dpy = x11::openDisplay();
    int fds[2] = {-1, -1};
    // Close-on-exec: the program starts other programs (the browser window), which must not
    // inherit the wake-up pipe.
    if (!dpy || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      std::lock_guard lock(mu_);
      running_ = false;
      if (pending_) finish(*pending_, Failure{"não foi possível colar"});
      pending_.reset();
      cv_.notify_all();
      return;
    }
    {
      std::lock_guard lock(mu_);
      pipe_[0] = fds[0];
      pipe_[1] = fds[1];
      ready_ = true;
    }
    cv_.notify_all();
    Display* d = dpy.get();
    atoms_ = x11::SelectionAtoms::intern(d);
    win_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, win_, PropertyChangeMask);
    XFlush(d);

    for (;;) {
      takePending(d);
      while (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
        handle(d, ev);
      }
      pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {fds[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents & POLLIN) {
        char buf[64];
        [[maybe_unused]] auto n = ::read(fds[0], buf, sizeof buf);
      }
    }
  }

  static void finish(Request& r, Result<> result) {
    r.result = std::move(result);
    r.done = true;
  }

  void takePending(Display* d) {
    std::shared_ptr<Request> req;
    {
      std::lock_guard lock(mu_);
      req.swap(pending_);
      if (!req || req->abandoned) return;
    }
    const Time ts = serverTime(d);
    bool taken = false;
    for (int i = 0; i < takeTries && !taken; ++i) {
      if (i) std::this_thread::sleep_for(takePause);
      XSetSelectionOwner(d, atoms_.clipboard, win_, ts);
      taken = XGetSelectionOwner(d, atoms_.clipboard) == win_;
    }
    bool abandoned;
    {
      std::lock_guard lock(mu_);
      abandoned = req->abandoned;
      if (!abandoned) {
        finish(*req, taken ? Result<>() : Failure{"área de transferência ocupada"});
        cv_.notify_all();
      }
    }
    if (abandoned) {
      // Too late for the caller, who reported the paste as failed: give the selection up again
      // rather than let text appear that was never pasted.
      if (taken) {
        XSetSelectionOwner(d, atoms_.clipboard, None, ts);
        owned_ = false;
        text_.clear();
      }
      XFlush(d);
    } else if (taken) {
      text_ = std::move(req->text);
      owned_ = true;
      acquired_ = ts;
    }
  }

  // Selection ownership must carry a real server time (not CurrentTime), so that requests can be
  // ordered against it; an empty append to a property of our window returns one.
  Time serverTime(Display* d) {
    XChangeProperty(d, win_, atoms_.timestamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent ev;
    XWindowEvent(d, win_, PropertyChangeMask, &ev);
    return ev.xproperty.time;
  }

  void handle(Display* d, XEvent& ev) {
    if (ev.type == SelectionClear && ev.xselectionclear.selection == atoms_.clipboard) {
      owned_ = false;
      text_.clear();
      text_.shrink_to_fit();
    } else if (ev.type == SelectionRequest) {
      const XSelectionRequestEvent& rq = ev.xselectionrequest;
      const bool ours =
          owned_ && rq.selection == atoms_.clipboard &&
          (rq.time == CurrentTime || static_cast<std::int32_t>(rq.time - acquired_) >= 0);
      x11::replyToSelectionRequest(d, atoms_, rq, ours ? &text_ : nullptr, acquired_);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool running_ = false;
  bool ready_ = false;  // the owner thread has its display and wake-up pipe
  std::shared_ptr<Request> pending_;
  int pipe_[2] = {-1, -1};

  // Owner thread only.
  x11::SelectionAtoms atoms_{};
  Window win_ = 0;
  bool owned_ = false;
  Time acquired_ = 0;
  std::string text_;
};

ClipboardOwner& owner() {
  static auto* o =
      new ClipboardOwner;  // its thread outlives every caller, so it is never destroyed
  return *o;
}

}  // namespace

Result<> x11::setClipboardText(const std::string& text) {
  if (text.find('\0') != std::string::npos) return Failure{"texto com caractere nulo"};
  return owner().set(text);
}

}  // namespace platform
