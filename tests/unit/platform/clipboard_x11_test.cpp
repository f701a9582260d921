// gtest before Xlib: Xlib's macros (None, Bool...) break gtest's headers.
#include <gtest/gtest.h>

#include "platform/clipboard.hpp"
#include "platform/linux/selection_reply.hpp"
#include "result_assert.hpp"
#include "x_client.hpp"
#include "xvfb.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Another X program that pastes: it asks the CLIPBOARD owner for a target, as editors do.
class XPaste : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sharedXvfb().display().empty()) << "Xvfb did not start";
    d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    clipboard = XInternAtom(d, "CLIPBOARD", False);
    prop = XInternAtom(d, "TEST_PASTE", False);
  }
  void TearDown() override {
    if (d) XCloseDisplay(d);
  }

  // bytes is filled from a format 8 property and atoms from a format 32 one, as TARGETS gives; the
  // other member stays empty.
  struct Pasted {
    Atom type = None;
    std::string bytes;
    std::vector<Atom> atoms;
  };

  // The owner's answer for `target`; nothing when it refused or nobody owns the clipboard.
  std::optional<Pasted> paste(const char* target) {
    // Asks the owner to write its answer into prop on win. The SelectionNotify that follows names
    // that property, or None for a refusal.
    XConvertSelection(d, clipboard, XInternAtom(d, target, False), prop, win, CurrentTime);
    XEvent ev;
    if (!waitForEvent(d, ev, [](const XEvent& e) { return e.type == SelectionNotify; }))
      return std::nullopt;
    if (ev.xselection.property == None) return std::nullopt;
    Pasted p;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so 1 << 22 allows 16 MiB in one call. True deletes the
    // property once it is read to the end, so the next paste cannot pick up old data.
    XGetWindowProperty(d, win, prop, 0, 1 << 22, True, AnyPropertyType, &p.type, &format, &n,
                       &after, &data);
    if (format == 8) p.bytes.assign(reinterpret_cast<char*>(data), n);
    // Xlib returns format 32 items as longs, whatever the width of long, hence the cast to
    // unsigned long.
    if (format == 32)
      for (unsigned long i = 0; i < n; ++i)
        p.atoms.push_back(reinterpret_cast<unsigned long*>(data)[i]);
    if (data) XFree(data);
    return p;
  }

  Display* d = nullptr;
  Window win = 0;
  Atom clipboard = None, prop = None;
};

// Mixes characters that Latin-1 has (á, ç, ã) with some it lacks (the dash and the emoji), plus a
// newline, a tab and angle brackets.
const std::string sample = "Olá, mundo — ação 😀\nsegunda linha\t<fim>";

TEST_F(XPaste, AnotherProgramPastesTheTextInEachTextTarget) {
  ASSERT_TRUE(succeeded(platform::setClipboardText(sample)));
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  // TEXT leaves the encoding to the owner, so its answer must carry the type UTF8_STRING. STRING
  // is Latin-1: á becomes E1, while the dash and the emoji become one question mark each.
  const struct {
    const char* target;
    Atom type;
    std::string bytes;
  } cases[] = {
      {"UTF8_STRING", utf8, sample},
      {"TEXT", utf8, sample},
      {"text/plain;charset=utf-8", XInternAtom(d, "text/plain;charset=utf-8", False), sample},
      {"STRING", XA_STRING, "Ol\xE1, mundo ? a\xE7\xE3o ?\nsegunda linha\t<fim>"},
  };
  for (const auto& c : cases) {
    auto p = paste(c.target);
    ASSERT_TRUE(p) << c.target;
    EXPECT_EQ(p->type, c.type) << c.target;
    EXPECT_EQ(p->bytes, c.bytes) << c.target;
  }
  EXPECT_FALSE(paste("image/png"));
}

TEST_F(XPaste, TargetsListTheTextForms) {
  ASSERT_TRUE(succeeded(platform::setClipboardText("x")));
  auto p = paste("TARGETS");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->type, XA_ATOM);
  for (const char* name : {"UTF8_STRING", "STRING", "TEXT", "TARGETS"})
    EXPECT_NE(std::find(p->atoms.begin(), p->atoms.end(), XInternAtom(d, name, False)),
              p->atoms.end())
        << name;
}

TEST_F(XPaste, LatestTextWinsAndTextWithNulIsRefused) {
  ASSERT_TRUE(succeeded(platform::setClipboardText("primeiro")));
  ASSERT_TRUE(succeeded(platform::setClipboardText("segundo")));
  // The explicit length of 8 keeps the NUL inside the string; without it the literal would end at
  // "com". The refusal must leave "segundo" in place.
  EXPECT_FALSE(platform::setClipboardText(std::string("com\0nulo", 8)).ok());
  auto p = paste("UTF8_STRING");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->bytes, "segundo");
}

TEST_F(XPaste, MegabyteTextArrivesWhole) {
  // One byte short of 1 MiB. paste() does not follow INCR, so the text has to arrive in a single
  // property. The newline every 1000 bytes helps a lost or shifted stretch show up in the
  // comparison.
  std::string big(1048575, 'x');
  for (std::size_t i = 0; i < big.size(); i += 1000) big[i] = '\n';
  ASSERT_TRUE(succeeded(platform::setClipboardText(big)));
  auto p = paste("UTF8_STRING");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->bytes, big);
}

TEST_F(XPaste, AnotherOwnerTakesOverAndWeTakeItBack) {
  ASSERT_TRUE(succeeded(platform::setClipboardText("nosso")));
  XSetSelectionOwner(d, clipboard, win, CurrentTime);
  XSync(d, False);
  ASSERT_EQ(XGetSelectionOwner(d, clipboard), win);
  ASSERT_TRUE(succeeded(platform::setClipboardText("de novo")));
  // Proves only that the test window lost the selection; the paste below proves who answers now.
  EXPECT_NE(XGetSelectionOwner(d, clipboard), win);
  auto p = paste("UTF8_STRING");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->bytes, "de novo");
}

// While another client holds the server, the selection cannot be taken: the paste fails within
// the wait, and the late text never shows up on the clipboard afterwards.
TEST_F(XPaste, BusyServerFailsAndLeavesNoLateText) {
  ASSERT_TRUE(succeeded(platform::setClipboardText("antes")));
  XGrabServer(d);
  // The round trip makes sure the grab is in force before setClipboardText starts. The ungrab
  // comes only after that call returns, so the call has to give up by itself.
  XSync(d, False);
  const auto result = platform::setClipboardText("tarde");
  XUngrabServer(d);
  XSync(d, False);
  EXPECT_TRUE(failedWith(result, "área de transferência ocupada"));

  // The owner thread finishes its interrupted take only now; whatever it answers, never "tarde".
  for (int i = 0; i < 20; ++i) {
    // No answer is acceptable here, since the owner may still be recovering. Twenty tries with 10
    // ms pauses watch for at least 200 ms.
    auto p = paste("UTF8_STRING");
    if (p) {
      EXPECT_NE(p->bytes, "tarde");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(succeeded(platform::setClipboardText("depois")));
  auto p = paste("UTF8_STRING");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->bytes, "depois");
}

TEST(Latin1, KeepsLatin1AndReplacesTheRest) {
  // Replacement goes by character, not by byte: € has three bytes and the emoji four, yet each
  // gives one question mark. A stray byte gives one too, and decoding resumes at the next byte, so
  // the z survives.
  const struct {
    std::string utf8, latin1;
  } cases[] = {
      {"abc", "abc"},       {"ção", "\xE7\xE3o"},
      {"\xC3\xBF", "\xFF"},                   // ÿ, the last Latin-1 character
      {"\xC4\x80", "?"},                      // Ā, the first beyond it
      {"€😀", "??"},         {"\xFFz", "?z"},  // a stray byte
  };
  for (const auto& c : cases) EXPECT_EQ(platform::x11::utf8ToLatin1(c.utf8), c.latin1) << c.utf8;
}

}  // namespace
