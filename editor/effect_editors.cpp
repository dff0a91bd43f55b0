/*
 * Decides whether the static-display item belongs in the entry-effect list, maps a list choice to
 * its stored InEffect, and clamps typed speeds and stay times into range.
 */
#include "editor/effect_editors.h"

StaticItemChange StaticDisplayRule(int treeNodeCount, std::string_view lastItem) {
  const bool offered = lastItem == kStaticDisplayItem;
  if (treeNodeCount > 2) return offered ? StaticItemChange::Remove : StaticItemChange::None;
  return offered ? StaticItemChange::None : StaticItemChange::Append;
}

int StoredInEffect(std::string_view itemTextTrimmed, int itemIndex) {
  return itemTextTrimmed == kStaticDisplayItem ? 1 : itemIndex;
}

namespace {
// A negative value becomes 0 without setBack; for example, 300 typed as stay time gives {255,
// true}.
ClampedValue ClampTo(int typed, int max) {
  if (typed > max) return {max, true};
  return {typed < 0 ? 0 : typed, false};
}
}  // namespace

ClampedValue ClampRunSpeed(int typed) {
  return ClampTo(typed, kMaxRunSpeed);
}

ClampedValue ClampStayTime(int typed) {
  return ClampTo(typed, kMaxStayTime);
}
