#pragma once
// Rules of the effect group "显示特效" (Comb_InMode, SpEdt_RunSpeed,
// SpEdt_ShowTime, CheckBox1) that do not depend on the widgets: which item
// the entry-effect list offers last, what its choice stores, and the ranges
// of the two number edits.
#include <string_view>

inline constexpr char kStaticDisplayItem[] = "*静止显示";
inline constexpr int kMaxRunSpeed = 127, kMaxStayTime = 255;

// "*静止显示" is offered only while the file tree holds at most two nodes
// (one file of one page, or an empty area).
enum class StaticItemChange { None, Remove, Append };
// `lastItem`: the list's last item, blanks trimmed (empty for an empty list).
StaticItemChange StaticDisplayRule(int treeNodeCount, std::string_view lastItem);

// The InEffect byte the list's choice stores: 1 for "*静止显示", else the
// item index.
int StoredInEffect(std::string_view itemTextTrimmed, int itemIndex);

// A typed value beyond the edit's range is set back to its maximum, and the
// edit's text is then selected.
struct ClampedValue {
  int value = 0;
  bool setBack = false;
};
ClampedValue ClampRunSpeed(int typed);
ClampedValue ClampStayTime(int typed);
