/*
 * Turns a stored entry effect into the copies the preview draws. PreviewEffectFor picks the effect
 * to play, and EffectStepCount gives how many steps a page of that size takes. EffectStepAt lists
 * the rectangle copies of step n, and EffectFrame reaches the same steps in playing order.
 * ApplyEffectStep carries out each copy through CopyClipped, which trims both rectangles to the
 * two images so nothing lands outside the page. ShowWholeTarget draws the whole incoming page once
 * an effect ends.
 */
#include "editor/page_effects.h"

#include <algorithm>
#include <cstring>

int PreviewEffectFor(int storedInEffect, std::uint32_t randomBits) {
  // The remainder is 0..14, so the result is 1..15; randomBits 17 gives 17 % 15 = 2, effect 3.
  if (storedInEffect == kRandomEffect) return 1 + static_cast<int>(randomBits % kRandomEffectChoices);
  if (storedInEffect < kFirstEffect || storedInEffect > kLastEffect) return 1;
  return storedInEffect;
}

int EffectStepCount(int effect, int width, int height) {
  switch (effect) {
    case 1: return 1;
    case 2:
    case 3:
    case 12:
    case 13:
    case 16:
    case 17: return height;
    case 4:
    case 5:
    case 14:
    case 15:
    case 18:
    case 19: return width;
    case 6:
    case 7: return height / 2 + 1;
    case 8:
    case 9: return width / 2 + 1;
    case 10:
    // With width 40 the strip is 2... no: 40 / 16 = 2 steps, and below 16 pixels the count is 0.
    case 11: return width / 16;
    default: return 0;
  }
}

EffectStep EffectStepAt(int effect, int w, int h, int n) {
  using S = EffectSource;
  EffectStep s;
  // Strip width; e.g. w 64 gives 4, so strip i starts at column 4i.
  const int strip = w / 16;
  switch (effect) {
    case 1: s.Add({0, 0, w, h}); break;
    case 2: s.Add({0, n, w, h}); break;
    case 3: s.Add({0, 0, w, h - n}); break;
    case 4: s.Add({n, 0, w, h}); break;
    case 5: s.Add({0, 0, w - n, h}); break;
    case 6:
      s.Add({0, 0, w, h / 2 - n});
      s.Add({0, h / 2 + n, w, h});
      break;
    case 7: s.Add({0, n, w, h - n}); break;
    case 8:
      s.Add({0, 0, w / 2 - n, h});
      s.Add({w / 2 + n, 0, w, h});
      break;
    case 9: s.Add({n, 0, w - n, h}); break;
    case 10:
      // Each strip is drawn from its left edge and widens as n counts down; i runs to 16, giving
      // seventeen copies, the capacity of EffectStep.
      for (int i = 0; i <= 16; ++i) s.Add({i * strip, 0, (i + 1) * strip - n, h});
      break;
    case 11:
      // One column per strip: with strip 4 and n 3, strip i copies column 4i + 2.
      for (int i = 0; i <= 16; ++i) s.Add({i * strip + n - 1, 0, i * strip + n, h});
      break;
    // The target's top h − n rows are drawn n rows lower; as n falls to 0 the page settles in
    // place.
    case 12: s.Add(S::Target, {0, 0, w, h - n}, {0, n, w, h}); break;
    case 13: s.Add(S::Target, {0, n, w, h}, {0, 0, w, h - n}); break;
    case 14: s.Add(S::Target, {0, 0, w - n, h}, {n, 0, w, h}); break;
    case 15: s.Add(S::Target, {n, 0, w, h}, {0, 0, w - n, h}); break;
    case 16:
      // The previous page's bottom n rows sit above the target's top rows, so both pages move
      // together as n shrinks.
      s.Add(S::Previous, {0, h - n, w, h}, {0, 0, w, n});
      s.Add(S::Target, {0, 0, w, h - n}, {0, n, w, h});
      break;
    case 17:
      s.Add(S::Previous, {0, 0, w, n}, {0, h - n, w, h});
      s.Add(S::Target, {0, n, w, h}, {0, 0, w, h - n});
      break;
    case 18:
      s.Add(S::Previous, {w - n, 0, w, h}, {0, 0, n, h});
      s.Add(S::Target, {0, 0, w - n, h}, {n, 0, w, h});
      break;
    case 19:
      s.Add(S::Previous, {0, 0, n, h}, {w - n, 0, w, h});
      s.Add(S::Target, {n, 0, w, h}, {0, 0, w - n, h});
      break;
    default: break;
  }
  return s;
}

EffectStep EffectFrame(int effect, int width, int height, int k) {
  // Frame 0 is step count − 1, the first one played, and frame count − 1 is step 0.
  return EffectStepAt(effect, width, height, EffectStepCount(effect, width, height) - 1 - k);
}

namespace {

// Copies `from` of `source` to `to` of `page`, dropping whatever lies outside
// either image: both rectangles shrink together so the pixels stay aligned.
void CopyClipped(const PixelView& source, EffectRect from, const MutablePixelView& page, EffectRect to) {
  // An empty view, such as an unused previous page, copies nothing.
  if (!source.bits || !page.bits) return;
  const int dx = to.left - from.left, dy = to.top - from.top;
  // The −dx and −dy terms keep destination coordinates at or above 0. E.g. dx 5 leaves left at
  // max(from.left, 0) and limits right to page.width − 5.
  int left = std::max({from.left, 0, -dx}), top = std::max({from.top, 0, -dy});
  int right = std::min({from.right, source.width, page.width - dx});
  int bottom = std::min({from.bottom, source.height, page.height - dy});
  if (right <= left || bottom <= top) return;
  const std::size_t bytes = static_cast<std::size_t>(right - left) * sizeof(std::uint32_t);
  // One row at a time; memmove still works if source and page share a buffer.
  for (int y = top; y < bottom; ++y) std::memmove(page.Row(y + dy) + left + dx, source.Row(y) + left, bytes);
}

}  // namespace

void ApplyEffectStep(const EffectStep& step, const PixelView& target, const PixelView& previous,
                     const MutablePixelView& page) {
  for (const EffectCopy& c : step) {
    // Each copy picks its own source, so one step can mix both pages.
    CopyClipped(c.source == EffectSource::Target ? target : previous, c.from, page, c.to);
  }
}

void ShowWholeTarget(const PixelView& target, const MutablePixelView& page) {
  CopyClipped(target, {0, 0, target.width, target.height}, page, {0, 0, target.width, target.height});
}
