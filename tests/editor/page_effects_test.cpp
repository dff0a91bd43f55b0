#include "editor/page_effects.h"

#include <gtest/gtest.h>

#include <set>

#include "editor/effect_editors.h"
#include "editor/page_pixels.h"

namespace {

// A page whose every pixel is its own colour, so a misplaced copy shows.
PagePixels Numbered(int w, int h, std::uint32_t base) {
  PagePixels p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) p.Set(x, y, base + static_cast<std::uint32_t>(y * w + x));
  }
  return p;
}

TEST(PageEffects, StepCountsOnA64By32Page) {
  struct Case {
    int effect, steps;
  };
  const Case cases[] = {{1, 1},  {2, 32}, {3, 32}, {12, 32}, {17, 32}, {4, 64}, {5, 64}, {14, 64}, {19, 64},
                        {6, 17}, {7, 17}, {8, 33}, {9, 33},  {10, 4},  {11, 4}, {0, 0},  {20, 0}};
  for (const Case& c : cases) EXPECT_EQ(EffectStepCount(c.effect, 64, 32), c.steps) << "effect " << c.effect;
}

// Plays every effect frame by frame on a page that starts black (or shows
// the previous page for 16 to 19) and checks the last frame is the target.
TEST(PageEffects, EveryEffectEndsOnTheTarget) {
  for (const auto& [w, h] : {std::pair{64, 32}, std::pair{32, 16}, std::pair{128, 48}}) {
    const PagePixels target = Numbered(w, h, 0xFF000001u), previous = Numbered(w, h, 0xFF800000u);
    for (int e = kFirstEffect; e <= kLastEffect; ++e) {
      PagePixels page = EffectUsesPrevious(e) ? previous : PagePixels(w, h);
      const int frames = EffectStepCount(e, w, h);
      ASSERT_GT(frames, 0);
      for (int k = 0; k < frames; ++k) {
        ApplyEffectStep(EffectFrame(e, w, h, k), target.View(), previous.View(), page.MutableView());
      }
      EXPECT_EQ(page, target) << "effect " << e << " on " << w << "x" << h;
    }
  }
}

TEST(PageEffects, FramesMoveThePageInAsTheyShould) {
  const int w = 64, h = 32;
  // Effect 2, first frame: only the bottom row is uncovered.
  EffectStep s = EffectFrame(2, w, h, 0);
  ASSERT_EQ(s.count, 1);
  EXPECT_EQ(s.copies[0].to, (EffectRect{0, 31, 64, 32}));
  // Effect 12 moves the page up: its top row lands on the bottom row.
  s = EffectFrame(12, w, h, 0);
  EXPECT_EQ(s.copies[0].from, (EffectRect{0, 0, 64, 1}));
  EXPECT_EQ(s.copies[0].to, (EffectRect{0, 31, 64, 32}));
  // Effect 18 pushes the previous page out to the left.
  s = EffectFrame(18, w, h, 0);
  ASSERT_EQ(s.count, 2);
  EXPECT_EQ(s.copies[0].source, EffectSource::Previous);
  EXPECT_EQ(s.copies[0].from, (EffectRect{1, 0, 64, 32}));
  EXPECT_EQ(s.copies[0].to, (EffectRect{0, 0, 63, 32}));
  // Effect 11 fills each of its strips one column at a time.
  s = EffectFrame(11, w, h, 0);
  EXPECT_EQ(s.count, 17);
  EXPECT_EQ(s.copies[1].to, (EffectRect{6, 0, 7, 32}));
}

TEST(PageEffects, CopiesOutsideTheImageAreClipped) {
  const PagePixels target = Numbered(16, 8, 0xFF000001u);
  PagePixels page(16, 8);
  EffectStep s;
  s.Add(EffectSource::Target, {-4, -2, 6, 4}, {10, 6, 20, 12});
  ApplyEffectStep(s, target.View(), {}, page.MutableView());
  // Every source row lands below the page: nothing is drawn.
  EXPECT_EQ(page, PagePixels(16, 8));
  s = {};
  s.Add(EffectSource::Target, {-2, 0, 4, 2}, {12, 6, 18, 8});
  ApplyEffectStep(s, target.View(), {}, page.MutableView());
  EXPECT_EQ(page.At(14, 6), target.At(0, 0));
  EXPECT_EQ(page.At(15, 7), target.At(1, 1));
  EXPECT_EQ(page.At(13, 6), kLedBlack);  // its source lies left of the target
}

TEST(PageEffects, NarrowPagesSettleOnTheTarget) {
  // Below 16 pixels the strip effects have no steps at all; the preview
  // shows the whole target when an effect ends.
  EXPECT_EQ(EffectStepCount(10, 8, 16), 0);
  const PagePixels target = Numbered(8, 16, 0xFF000001u);
  PagePixels page(8, 16);
  ShowWholeTarget(target.View(), page.MutableView());
  EXPECT_EQ(page, target);
}

TEST(PageEffects, StoredEffectsPlayAs) {
  EXPECT_EQ(PreviewEffectFor(5, 0), 5);
  EXPECT_EQ(PreviewEffectFor(19, 7), 19);
  // Unknown values play as effect 1 instead of stalling the preview.
  for (int v : {20, 21, 127, 255}) EXPECT_EQ(PreviewEffectFor(v, 3), 1) << v;
  std::set<int> seen;
  for (std::uint32_t bits = 0; bits < 60; ++bits) seen.insert(PreviewEffectFor(kRandomEffect, bits));
  EXPECT_EQ(seen.size(), 15u);
  EXPECT_EQ(*seen.begin(), 1);
  EXPECT_EQ(*seen.rbegin(), 15);
}

TEST(EffectEditors, StaticItemAndClamps) {
  EXPECT_EQ(StaticDisplayRule(2, "⒇向右连移"), StaticItemChange::Append);
  EXPECT_EQ(StaticDisplayRule(0, "⒇向右连移"), StaticItemChange::Append);
  EXPECT_EQ(StaticDisplayRule(2, kStaticDisplayItem), StaticItemChange::None);
  EXPECT_EQ(StaticDisplayRule(3, kStaticDisplayItem), StaticItemChange::Remove);
  EXPECT_EQ(StaticDisplayRule(3, "⒇向右连移"), StaticItemChange::None);
  EXPECT_EQ(StoredInEffect(kStaticDisplayItem, 20), 1);
  EXPECT_EQ(StoredInEffect("⑹向右拉幕", 5), 5);
  EXPECT_EQ(ClampRunSpeed(127).value, 127);
  EXPECT_FALSE(ClampRunSpeed(127).setBack);
  EXPECT_EQ(ClampRunSpeed(128).value, 127);
  EXPECT_TRUE(ClampRunSpeed(128).setBack);
  EXPECT_EQ(ClampStayTime(300).value, 255);
  EXPECT_TRUE(ClampStayTime(300).setBack);
  EXPECT_EQ(ClampStayTime(255).value, 255);
}

}  // namespace
