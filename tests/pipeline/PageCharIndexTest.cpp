// The page's character index answers what a scan of every character from the start
// answers: the first character whose box's upper-left corner lies in the box.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/pipeline/PageCharIndex.h"

namespace pdft {
namespace {

int FirstByScan(const std::vector<TPdfDeviceRect>& ARects, const TPdfDeviceRect& ABox) {
  for (size_t i = 0; i < ARects.size(); ++i) {
    const TPdfDeviceRect& r = ARects[i];
    if (r.Left >= ABox.Left && r.Left < ABox.Right && r.Top >= ABox.Top && r.Top < ABox.Bottom)
      return static_cast<int>(i);
  }
  return -1;
}

TEST(PageCharIndex, FirstCharacterInABoxAsAScanFindsIt) {
  struct TCase {
    const char* Name;
    int Count;
    int Spread;  // characters lie in 0 ... Spread on both axes
    bool FarOutliers;
  };
  const TCase cases[] = {
      {"empty page", 0, 800, false},
      {"one character", 1, 800, false},
      {"a text page", 3000, 1000, false},
      {"dense and overlapping", 500, 40, false},
      {"damaged positions far off the page", 400, 1000, true},
  };
  std::mt19937 random(7);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::uniform_int_distribution<int> pos(-10, c.Spread);
    std::vector<TPdfDeviceRect> rects;
    for (int i = 0; i < c.Count; ++i) {
      int x = pos(random), y = pos(random);
      if (c.FarOutliers && i % 50 == 0) {
        x = i % 100 == 0 ? 2000000000 : -2000000000;
        y = -y * 1000000;
      }
      rects.push_back({x, y, x + 6, y + 12});
    }
    const TPageCharIndex index(rects);
    ASSERT_EQ(index.Count(), c.Count);
    for (int q = 0; q < 400; ++q) {
      const int l = pos(random) - 20, t = pos(random) - 20;
      const int w = q % 7 == 0 ? 0 : std::uniform_int_distribution<int>(1, c.Spread)(random);
      const int h = std::uniform_int_distribution<int>(1, c.Spread / 2 + 1)(random);
      const TPdfDeviceRect box{l, t, l + w, t + h};
      ASSERT_EQ(index.FirstIn(box), FirstByScan(rects, box)) << l << "," << t << " " << w << "x" << h;
    }
    // Edges: the left and top edges hold a corner, the right and bottom ones do not.
    if (c.Count > 0) {
      const TPdfDeviceRect& r = rects[0];
      EXPECT_EQ(index.FirstIn({r.Left, r.Top, r.Left + 1, r.Top + 1}), FirstByScan(rects, {r.Left, r.Top, r.Left + 1, r.Top + 1}));
      EXPECT_EQ(index.FirstIn({r.Left - 5, r.Top - 5, r.Left, r.Top}), FirstByScan(rects, {r.Left - 5, r.Top - 5, r.Left, r.Top}));
      EXPECT_EQ(index.Rect(0), r);
    }
    EXPECT_EQ(index.Rect(-1), TPdfDeviceRect{});
    EXPECT_EQ(index.Rect(c.Count), TPdfDeviceRect{});
  }
}

}  // namespace
}  // namespace pdft
