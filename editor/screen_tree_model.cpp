/*
 * Builds the texts that the screen tree, its hints, the status line and the group captions show
 * for each screen record, and keeps per-screen flags of which of four areas were edited. The tree
 * holds one node per stored screen, whose text "<N>-<name>" is also what ScreenIndexOfNodeText
 * parses back to an index. DecideLeavePrompt reads the change flags, together with the record's
 * sent mark, to choose the message shown when the user leaves a screen. Out-of-range indexes read
 * as unchanged.
 */
#include "editor/screen_tree_model.h"

#include <charconv>

#include "editor/text_helpers.h"
#include "platform/gbk.h"

std::string ScreenNodeText(int index, const TScreenRecord& record) {
  return std::to_string(ScreenNumber(index)) + "-" + GbkToUtf8(record.Name());
}

std::string AreaNodeText(NodeKind kind) {
  switch (kind) {
    case NodeKind::Clock: return "时钟";
    case NodeKind::Temperature: return "温度";
    case NodeKind::MainArea: return "主区域";
    case NodeKind::Subtitle: return "游走字幕";
    case NodeKind::Screen: break;
  }
  return {};
}

std::vector<ScreenNode> BuildScreenNodes(int maxIndex, const TScreenTable& table) {
  std::vector<ScreenNode> nodes;
  // Bounded by both the last index and the table's room; a negative last index gives no nodes.
  for (int i = 0; i <= maxIndex && i < kScreenSlots; ++i) {
    const TScreenRecord& r = table[static_cast<std::size_t>(i)];
    ScreenNode screen{ScreenNodeText(i, r), NodeKind::Screen, {}};
    auto add = [&](bool present, NodeKind kind) {
      if (present) screen.children.push_back({AreaNodeText(kind), kind, {}});
    };
    // Children follow a fixed order (clock, temperature, main area, subtitle), and only a flag
    // byte of exactly 1 adds one.
    add(r.HasClock() == 1, NodeKind::Clock);
    add(r.HasTemperature() == 1, NodeKind::Temperature);
    add(r.HasMainArea() == 1, NodeKind::MainArea);
    add(r.HasSubtitle() == 1, NodeKind::Subtitle);
    nodes.push_back(std::move(screen));
  }
  return nodes;
}

std::optional<int> ScreenIndexOfNodeText(std::string_view text) {
  // Only the part before the first '-' counts: "3-显示屏" gives "3", which becomes index 2.
  const std::string number = SplitFirst(text, '-').front();
  int n = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  // Anything other than a plain decimal number before the dash is refused; the resulting index is
  // not checked against the table, so "0-…" gives -1.
  if (ec != std::errc() || end != number.data() + number.size() || number.empty()) return std::nullopt;
  return n - 1;
}

std::string ModelName(int model) {
  switch (model) {
    case 0: return "QK-M40";
    case 1: return "QK-M40P";
    case 2: return "QK-M40PN";
    case 3: return "QK-M40N";
    case 4: return "QK-V";
    default: return {};
  }
}

std::string ColourWord(std::int32_t colourMode) {
  if (colourMode == 1) return "单色";
  if (colourMode == 2) return "双色";
  return {};
}

namespace {

std::string SizeText(const TScreenRecord& r) {
  return std::to_string(r.Width()) + "×" + std::to_string(r.Height());
}

}  // namespace

std::optional<std::string> ScreenTreeHint(const TScreenRecord& r) {
  const std::string model = ModelName(r.Model());
  switch (r.CommType()) {
    // Both serial types share one hint. A colour mode other than 1 or 2 gives an empty colour
    // word, so the hint ends in a comma.
    case kCommRS232:
    case kCommRS485:
      return model + ",串口" + std::to_string(r.ComPort()) + "," + SizeText(r) + "," +
             ColourWord(r.ColourMode());
    case kCommNetwork:
      return model + ",IP:" + r.IPAddress() + ",Port:" + std::to_string(r.Port()) + "," + SizeText(r) + "," +
             ColourWord(r.ColourMode());
    default: return std::nullopt;
  }
}

std::string ScreenStatusText(int index, const TScreenRecord& r) {
  const std::string head = ScreenNodeText(index, r) + "," + ModelName(r.Model());
  // A model-4 network screen shows its address and port in place of size and colour.
  if (r.Model() == 4 && r.CommType() == kCommNetwork) {
    return head + ",IP:" + r.IPAddress() + ",Port:" + std::to_string(r.Port());
  }
  return head + "," + SizeText(r) + "," + ColourWord(r.ColourMode());
}

GroupCaptions ScreenGroupCaptions(int index, const TScreenRecord& r) {
  const std::string p = ScreenNodeText(index, r);
  return {p + "－游走字幕属性", p + "－时钟属性", p + "－主区域属性", p + "－温度属性", p};
}

void ChangeFlags::ClearAll() {
  for (auto& s : flags_) s.fill(false);
}

std::array<bool, 4>& ChangeFlags::Slot(int index) {
  // Shared scratch array for indexes outside the table: it is cleared on each such call, so flags
  // written through it are lost.
  static std::array<bool, 4> outside{};
  if (index < 0 || index >= kScreenSlots) {
    outside.fill(false);
    return outside;
  }
  return flags_[static_cast<std::size_t>(index)];
}

bool ChangeFlags::Is(int index, ChangedArea area) const {
  if (index < 0 || index >= kScreenSlots) return false;
  return flags_[static_cast<std::size_t>(index)][static_cast<int>(area)];
}

bool ChangeFlags::Any(int index) const {
  for (int a = 0; a < 4; ++a) {
    if (Is(index, static_cast<ChangedArea>(a))) return true;
  }
  return false;
}

std::optional<LeavePrompt> DecideLeavePrompt(const ChangeFlags& flags, int index,
                                             const TScreenRecord& record) {
  if (record.MainAreaSent() != 1) return std::nullopt;
  // Indexed by the area's numeric value, so this order must follow ChangedArea's order.
  static constexpr const char* kTails[] = {"主区域信息已修改，是否发送?", "游走字幕区域信息已修改，是否发送?",
                                           "时钟区域信息已修改，是否发送?", "温度区域信息已修改，是否发送?"};
  for (int a = 0; a < 4; ++a) {
    const auto area = static_cast<ChangedArea>(a);
    // The first changed area in value order decides the prompt; other changed areas are not
    // mentioned.
    if (flags.Is(index, area)) return LeavePrompt{area, ScreenNodeText(index, record) + kTails[a]};
  }
  return std::nullopt;
}
