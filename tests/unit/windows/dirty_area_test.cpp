// What the capture loop is told changed between two captures under Desktop Duplication.
#include "platform/windows/dirty_area.hpp"

#include <gtest/gtest.h>

namespace {

using platform::Rect;
using platform::win::DirtyArea;
using Taken = std::optional<std::vector<Rect>>;

TEST(DirtyArea, GathersEveryImageBetweenTwoCapturesAndKnowsWhenItCannotTell) {
  DirtyArea area;
  area.add({0, 0, 10, 10});
  EXPECT_EQ(area.take(), Taken{}) << "the first capture: nothing said of before it";

  EXPECT_EQ(area.take(), Taken{std::vector<Rect>{}}) << "no image since: nothing changed";

  // Two images before the next capture; an empty rectangle says nothing.
  area.add({0, 0, 10, 10});
  area.add({5, 5, 5, 9});
  area.add({300, 0, 310, 20});
  EXPECT_EQ(area.take(), (Taken{{{0, 0, 10, 10}, {300, 0, 310, 20}}}));

  area.add({1, 1, 2, 2});
  area.unknown();
  area.add({3, 3, 4, 4});
  EXPECT_EQ(area.take(), Taken{}) << "one image whose report was not read";
  EXPECT_EQ(area.take(), Taken{std::vector<Rect>{}});
}

TEST(DirtyArea, ManyRectanglesBecomeTheOneThatHoldsThemAll) {
  DirtyArea area;
  area.take();
  for (std::size_t i = 0; i <= DirtyArea::most; ++i) {
    const auto n = static_cast<std::int32_t>(i);
    area.add({n * 10, 100 - n, n * 10 + 4, 101 - n});
  }
  const auto n = static_cast<std::int32_t>(DirtyArea::most);
  EXPECT_EQ(area.take(), (Taken{{{0, 100 - n, n * 10 + 4, 101}}}));
}

}  // namespace
