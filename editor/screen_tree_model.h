#pragma once
// What the screen tree shows and what selecting in it decides, without
// widgets: node texts and kinds, the screen a node names, the hint and
// status texts of a screen, and the question offered before the selection
// leaves a screen whose edited areas were not sent.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/screen_table.h"

// Node kinds, as the tree's image indexes tell them apart.
enum class NodeKind : int { Screen = 0, Clock = 1, MainArea = 2, Subtitle = 3, Temperature = 5 };

struct ScreenNode {
  std::string text;  // UTF-8
  NodeKind kind = NodeKind::Screen;
  std::vector<ScreenNode> children;
};

// One top-level node per screen 0..maxIndex, its area nodes in the order
// clock, temperature, main area, subtitle.
std::vector<ScreenNode> BuildScreenNodes(int maxIndex, const TScreenTable& table);
// "N-name" of a screen (UTF-8).
std::string ScreenNodeText(int index, const TScreenRecord& record);
// The 0-based screen index a screen node's text names: the number before the
// first "-", so a name may itself hold "-". nullopt when that part is not a
// number (the tree never writes such a text).
std::optional<int> ScreenIndexOfNodeText(std::string_view text);
std::string AreaNodeText(NodeKind kind);

std::string ModelName(int model);
// "单色", "双色" or empty.
std::string ColourWord(std::int32_t colourMode);
// The tree's hint; nullopt for a CommType other than 0, 1 or 2 (the hint is
// left as it was).
std::optional<std::string> ScreenTreeHint(const TScreenRecord& record);
std::string ScreenStatusText(int index, const TScreenRecord& record);

// Captions of the property groups, from P = "N-name".
struct GroupCaptions {
  std::string subtitle, clock, primary, temperature, screen;
};
GroupCaptions ScreenGroupCaptions(int index, const TScreenRecord& record);

// The four areas whose edits are offered for sending.
enum class ChangedArea : int { MainArea = 0, Subtitle = 1, Clock = 2, Temperature = 3 };

// Change flags per screen: an edit marks the screen it was made on, so the
// question asked when that screen is left never names another screen's area
// (a single set of window-wide flags would follow the user to the next
// screen and offer to send the wrong one).
class ChangeFlags {
 public:
  void Raise(int index, ChangedArea area) { Slot(index)[static_cast<int>(area)] = true; }
  void Clear(int index, ChangedArea area) { Slot(index)[static_cast<int>(area)] = false; }
  void ClearScreen(int index) { Slot(index).fill(false); }
  void ClearAll();
  bool Is(int index, ChangedArea area) const;
  bool Any(int index) const;

 private:
  std::array<bool, 4>& Slot(int index);
  std::array<std::array<bool, 4>, kScreenSlots> flags_{};
};

struct LeavePrompt {
  ChangedArea area;
  std::string text;  // the question, UTF-8
};
inline constexpr char kLeavePromptTitle[] = "保存";

// The one question asked before a click moves the selection off screen
// `index`: only when that screen's main area was sent before, for the first
// of its changed areas (main area, subtitle, clock, temperature).
std::optional<LeavePrompt> DecideLeavePrompt(const ChangeFlags& flags, int index,
                                             const TScreenRecord& record);
