// gtest before Xlib: Xlib's macros (None, Bool...) break gtest's headers.
#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "x_client.hpp"
#include "xvfb.hpp"

#include <X11/Xatom.h>

#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Paths = std::vector<std::string>;

// A file manager that has copied files: it owns CLIPBOARD, lists the targets it was given in
// TARGETS and answers them, refusing every other one (or, with `answersAny`, answering any target
// with its one text, as xclip does); with `piece` set, an answer longer than that goes in increments (INCR),
// one piece each time the requestor deletes the property, as GTK does with long lists.
class FileManagerCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sharedXvfb().display().empty()) << "Xvfb did not start";
    d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    clipboard = XInternAtom(d, "CLIPBOARD", False);
  }
  void TearDown() override {
    if (d) XCloseDisplay(d);
  }

  void own(std::map<std::string, std::string> targets) {
    offered = std::move(targets);
    XSetSelectionOwner(d, clipboard, win, CurrentTime);
    XSync(d, False);
    ASSERT_EQ(XGetSelectionOwner(d, clipboard), win);
  }

  // clipboardFiles on another thread, while this one serves the requests it makes.
  Paths read() {
    auto result = std::async(std::launch::async, [] { return platform::clipboardFiles(); });
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      XEvent ev;
      if (!waitForEvent(
              d, ev,
              [](const XEvent& e) {
                return e.type == SelectionRequest ||
                       (e.type == PropertyNotify && e.xproperty.state == PropertyDelete);
              },
              std::chrono::milliseconds(20)))
        continue;
      if (ev.type == SelectionRequest)
        answer(ev.xselectionrequest);
      else if (sending && ev.xproperty.window == sending->requestor &&
               ev.xproperty.atom == sending->prop)
        sendPiece();
    }
    return result.get();
  }

  void answer(const XSelectionRequestEvent& rq) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = rq.requestor;
    reply.xselection.selection = rq.selection;
    reply.xselection.target = rq.target;
    reply.xselection.time = rq.time;
    reply.xselection.property = None;
    char* name = XGetAtomName(d, rq.target);
    const bool listing = std::string(name) == "TARGETS";
    auto it = answersAny ? offered.begin() : offered.find(name);
    XFree(name);
    if (listing) {
      std::vector<Atom> atoms{rq.target};
      for (const auto& [target, text] : offered) atoms.push_back(XInternAtom(d, target.c_str(), False));
      XChangeProperty(d, rq.requestor, rq.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(atoms.data()),
                      static_cast<int>(atoms.size()));
      reply.xselection.property = rq.property;
    } else if (it != offered.end() && piece && it->second.size() > piece) {
      XSelectInput(d, rq.requestor, PropertyChangeMask);
      const long size = static_cast<long>(it->second.size());
      XChangeProperty(d, rq.requestor, rq.property, XInternAtom(d, "INCR", False), 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
      sending = Increments{rq.requestor, rq.property, rq.target, it->second, 0};
      reply.xselection.property = rq.property;
    } else if (it != offered.end()) {
      XChangeProperty(d, rq.requestor, rq.property, rq.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(it->second.data()),
                      static_cast<int>(it->second.size()));
      reply.xselection.property = rq.property;
    }
    XSendEvent(d, rq.requestor, False, 0, &reply);
    XFlush(d);
  }

  // The next piece, once the requestor has taken the last one; an empty piece ends the answer.
  void sendPiece() {
    const std::string bytes = sending->data.substr(sending->sent, piece);
    sending->sent += bytes.size();
    XChangeProperty(d, sending->requestor, sending->prop, sending->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    XFlush(d);
    if (bytes.empty()) sending.reset();
  }

  struct Increments {
    Window requestor;
    Atom prop, type;
    std::string data;
    std::size_t sent;
  };
  std::optional<Increments> sending;
  std::size_t piece = 0;
  bool answersAny = false;

  Display* d = nullptr;
  Window win = 0;
  Atom clipboard = 0;
  std::map<std::string, std::string> offered;
};

TEST_F(FileManagerCopy, TheFileManagersOwnListIsPreferred) {
  own({{"x-special/gnome-copied-files",
        "copy\nfile:///home/ana/Relat%C3%B3rio.pdf\n"
        "file:///home/ana/Docs\nsmb://srv/x"},
       {"text/uri-list", "file:///outra/lista\r\n"}});
  EXPECT_EQ(read(), (Paths{"/home/ana/Relatório.pdf", "/home/ana/Docs"}));
}

TEST_F(FileManagerCopy, AUriListServesWhenThatIsAllThereIs) {
  own({{"text/uri-list", "# de um navegador\r\nfile:///tmp/a%20b\r\nhttps://x/y\r\n"}});
  EXPECT_EQ(read(), (Paths{"/tmp/a b"}));
}

TEST_F(FileManagerCopy, AnOwnerAnsweringAnyTargetIsAskedOnlyForTheOneItLists) {
  answersAny = true;  // xclip -selection clipboard -t text/uri-list
  own({{"text/uri-list", "file:///tmp/a.txt\n"}});
  EXPECT_EQ(read(), (Paths{"/tmp/a.txt"}));
}

TEST_F(FileManagerCopy, CopiedTextIsNoFiles) {
  own({{"UTF8_STRING", "file:///tmp/a"}});
  EXPECT_EQ(read(), Paths{});
}

TEST_F(FileManagerCopy, ACutCountsLikeACopy) {
  own({{"x-special/gnome-copied-files", "cut\nfile:///tmp/movido"}});
  EXPECT_EQ(read(), (Paths{"/tmp/movido"}));
}

TEST_F(FileManagerCopy, ALongListComesInIncrements) {
  std::string list = "copy";
  Paths expected;
  for (int i = 0; i < 2000; ++i) {
    expected.push_back("/home/ana/Fotos da viagem/IMG_" + std::to_string(10000 + i) + ".jpg");
    list += "\nfile:///home/ana/Fotos%20da%20viagem/IMG_" + std::to_string(10000 + i) + ".jpg";
  }
  piece = 4096;
  own({{"x-special/gnome-copied-files", list}});
  EXPECT_EQ(read(), expected);
}

TEST(ClipboardFiles, NobodyOwningTheClipboardIsNoFiles) {
  ASSERT_FALSE(sharedXvfb().display().empty()) << "Xvfb did not start";
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), None, CurrentTime);
  XSync(d, False);
  EXPECT_EQ(platform::clipboardFiles(), Paths{});
  XCloseDisplay(d);
}

}  // namespace
