// Two capture loops on one display share one duplication: each learns of every image and of
// where it changed, as of its own copies.
#include "platform/windows/shared_copy.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace {

using platform::Rect;
using platform::win::CopyShare;
using platform::win::ScreenCopy;
using platform::win::Seen;
using Dirty = std::optional<std::vector<Rect>>;
using std::chrono::milliseconds;

// A duplication whose images come from a script: image n changed the rectangle {n, 0, n+1, 1}.
// Like the real one it knows nothing of before its first image, and its copy looks too.
struct Script {
  std::deque<Seen> looks;
  int made = 0, closed = 0;
};

class FakeCopy final : public ScreenCopy {
 public:
  explicit FakeCopy(Script& s) : s_(s) {}
  ~FakeCopy() override { ++s_.closed; }
  Seen look(milliseconds) override {
    if (s_.looks.empty()) return Seen::nothing;
    const Seen seen = s_.looks.front();
    s_.looks.pop_front();
    if (seen == Seen::image) {
      ++images_;
      rects_.push_back({images_, 0, images_ + 1, 1});
    }
    return seen;
  }
  Result<> copy(Rect, std::vector<std::uint8_t>& into) override {
    if (look(milliseconds(0)) == Seen::failed) return Failure{"perdida"};
    into.assign(1, static_cast<std::uint8_t>(images_));
    return {};
  }
  Dirty takeDirty() override {
    Dirty out;
    if (known_) out = rects_;
    rects_.clear();
    known_ = true;
    return out;
  }

 private:
  Script& s_;
  int images_ = 0;
  std::vector<Rect> rects_;
  bool known_ = false;
};

const Rect display{0, 0, 800, 600}, other{800, 0, 1600, 600};

CopyShare share(Script& s) {
  return CopyShare([&s](Rect) {
    ++s.made;
    return std::make_unique<FakeCopy>(s);
  });
}

TEST(CopyShare, OneDuplicationPerDisplayTellsEveryLoopOfEveryImage) {
  Script s;
  CopyShare sh = share(s);
  auto a = sh.open(display), b = sh.open(display), c = sh.open(other);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(s.made, 2);

  std::vector<std::uint8_t> frame;
  // The first copies know nothing of before them.
  ASSERT_TRUE(a->copy(display, frame).ok());
  ASSERT_TRUE(b->copy(display, frame).ok());
  EXPECT_EQ(a->takeDirty(), Dirty{});
  EXPECT_EQ(b->takeDirty(), Dirty{});

  // Image 1, taken by a's look, is news to both, once each.
  s.looks = {Seen::image};
  EXPECT_EQ(a->look(milliseconds(50)), Seen::image);
  EXPECT_EQ(a->look(milliseconds(0)), Seen::nothing);
  EXPECT_EQ(b->look(milliseconds(0)), Seen::image);
  EXPECT_EQ(b->look(milliseconds(0)), Seen::nothing);

  // a copies; image 2 comes through b's look before a asks where its copy changed: a's answer
  // stops at its copy, and image 2 goes with a's next copy.
  ASSERT_TRUE(a->copy(display, frame).ok());
  s.looks = {Seen::image};
  EXPECT_EQ(b->look(milliseconds(50)), Seen::image);
  EXPECT_EQ(a->takeDirty(), (Dirty{{{1, 0, 2, 1}}}));
  ASSERT_TRUE(a->copy(display, frame).ok());
  EXPECT_EQ(frame, std::vector<std::uint8_t>{2});
  EXPECT_EQ(a->takeDirty(), (Dirty{{{2, 0, 3, 1}}}));
  ASSERT_TRUE(b->copy(display, frame).ok());
  EXPECT_EQ(b->takeDirty(), (Dirty{{{1, 0, 2, 1}, {2, 0, 3, 1}}}));

  // The last handle closes the duplication; the next open makes another.
  a.reset();
  b.reset();
  EXPECT_EQ(s.closed, 1);
  EXPECT_TRUE(sh.open(display));
  EXPECT_EQ(s.made, 3);
}

TEST(CopyShare, AFailedDuplicationFailsEveryLoopAndTheNextOpenMakesANewOne) {
  Script s;
  CopyShare sh = share(s);
  auto a = sh.open(display), b = sh.open(display);
  s.looks = {Seen::failed};
  EXPECT_EQ(a->look(milliseconds(0)), Seen::failed);
  std::vector<std::uint8_t> frame;
  EXPECT_FALSE(b->copy(display, frame).ok());
  EXPECT_EQ(b->look(milliseconds(0)), Seen::failed);

  auto c = sh.open(display);
  EXPECT_EQ(s.made, 2);
  EXPECT_TRUE(c->copy(display, frame).ok());

  CopyShare none([](Rect) { return std::unique_ptr<ScreenCopy>(); });
  EXPECT_EQ(none.open(display), nullptr);
}

}  // namespace
