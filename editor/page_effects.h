#pragma once
// The entry effects of main-area pages as the preview plays them: which
// rectangles of the incoming page (and, for the four "both pages move"
// effects, of the page shown before) are copied onto the page image at each
// step. Qt-free: a step is a short list of copies, and ApplyEffectStep carries
// them out on 32-bit pixel views (editor/page_codec.h), so the preview, its
// tests and the benchmark share one generator.
//
// An effect of a W × H page runs EffectStepCount(effect, W, H) drawing steps.
// The preview counts n down from that count − 1 to 0; EffectStepAt gives the
// copies of step n, EffectFrame the copies of frame k = count − 1 − n. The
// tick after the last drawing step ends the effect (effect 1 ends on its one
// step).
#include <array>
#include <cstdint>

#include "editor/page_codec.h"
#include "editor/page_pixels.h"

// Effects 1 ("⑵快速打出") to 19 ("⒇向右连移"), by the index of the entry
// effect list; 0 is random, 20 ("*静止显示") is stored as 1.
inline constexpr int kFirstEffect = 1, kLastEffect = 19;
inline constexpr int kRandomEffect = 0;
// A stored random effect previews as one of the first fifteen.
inline constexpr int kRandomEffectChoices = 15;

// The effect the preview plays for a stored InEffect byte: a stored 0 takes
// 1 + randomBits % 15; a value the list does not have plays as effect 1, so
// a damaged entry shows its page instead of stalling the preview.
int PreviewEffectFor(int storedInEffect, std::uint32_t randomBits);

// Effects 16 to 19 push the page shown before out while the new one comes in.
constexpr bool EffectUsesPrevious(int effect) {
  return effect >= 16 && effect <= 19;
}

// Drawing steps of `effect` on a W × H page: H for the vertical pulls and
// moves, W for the horizontal ones, H/2 + 1 and W/2 + 1 for the closing and
// opening ones, W/16 for the strips, 1 for effect 1; 0 for anything else.
int EffectStepCount(int effect, int width, int height);

using EffectRect = PixelRect;

enum class EffectSource : std::uint8_t { Target, Previous };

// One copy of a step: `from` of the source to `to` of the page image; both
// have the same size. Parts outside either image are clipped when applied.
struct EffectCopy {
  EffectSource source = EffectSource::Target;
  EffectRect from, to;
  bool operator==(const EffectCopy&) const = default;
};

// The copies of one step; the strip effects have the most, seventeen.
struct EffectStep {
  std::array<EffectCopy, 17> copies{};
  int count = 0;
  const EffectCopy* begin() const { return copies.data(); }
  const EffectCopy* end() const { return copies.data() + count; }
  void Add(EffectSource source, EffectRect from, EffectRect to) {
    copies[static_cast<std::size_t>(count++)] = {source, from, to};
  }
  void Add(EffectRect r) { Add(EffectSource::Target, r, r); }
};

// Step n (counting down to 0) of `effect` on a W × H page. Effect 1 copies
// the whole page; an effect without steps gives no copies.
EffectStep EffectStepAt(int effect, int width, int height, int n);
// Frame k (0-based, in playing order) of `effect`.
EffectStep EffectFrame(int effect, int width, int height, int k);

// Carries out one step on the page image. `previous` is needed only by the
// effects that use it; an empty view copies nothing from it.
void ApplyEffectStep(const EffectStep& step, const PixelView& target, const PixelView& previous,
                     const MutablePixelView& page);

// Copies the whole target onto the page image: how every effect ends. The
// strip effects leave the columns right of the last whole strip undrawn on a
// page whose width is not a multiple of 16 (all of it below 16 pixels), so
// the preview settles on the target when an effect ends.
void ShowWholeTarget(const PixelView& target, const MutablePixelView& page);
