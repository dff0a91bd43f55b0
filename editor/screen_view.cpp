/*
 * Turns one screen record into decisions the main window applies to its widgets. DecideScreenView
 * picks the commands and the work-area rectangles. AdjustEffectList edits the effect list in place
 * against the fixed table DesignedEffects returns. ClockFormats and WritingPadGeometry size the
 * clock choices and the writing pad. No function keeps anything between calls except its constant
 * tables, so the results depend only on the record and the arguments passed.
 */
#include "editor/screen_view.h"

#include <algorithm>

#include "editor/screen_tree_model.h"

ScreenViewState DecideScreenView(const TScreenRecord& r, int index) {
  ScreenViewState v;
  const int model = r.Model();
  // Models 1 to 4 offer the model-dependent commands. Model 0 hides the group panel and the lock
  // button. Any other model value leaves every flag at its false default.
  if (model >= 1 && model <= 4) {
    v.groupFlagVisible = r.CommType() != kCommNetwork;
    v.temperatureVisible = true;
    v.resetVisible = true;
    v.updateLockButton = true;
    v.timePageItemsVisible = model != 1;
    v.setTimePageEnabled = model != 1;
    v.lightVisible = model == 3 || model == 4;
    if (r.LockedPage() != 0) {
      // For example, a screen whose node text is "2-Hall" and which is locked on page 3 gives
      // "2-Hall锁定显示第3页。". Locked page 0 leaves the text empty.
      v.statusPanel2 = ScreenNodeText(index, r) + "锁定显示第" + std::to_string(r.LockedPage()) + "页。";
    }
  } else {
    v.hideScreenGroupPanel = model == 0;
    v.lockButtonHidden = model == 0;
  }
  v.timeOnOffEnabled = r.TimedPowerEnabled() == 1;

  v.panelWidth = r.Width() + 10;
  v.panelHeight = r.Height() + 10;
  v.richEdit = {0, 0, r.MainWidth() + 7, r.MainHeight() + 4};
  // A clock or temperature strip takes 16 rows starting at y=3, so the sign image starts at 3+16 =
  // 19 instead of 3.
  const bool top = r.HasClock() == 1 || r.HasTemperature() == 1;
  v.screenImage = {3, top ? 19 : 3, r.MainWidth(), r.MainHeight()};
  v.timeStripShown = top;
  v.timeStrip = {3, 3, r.Width(), 16};
  v.titleStripNew = r.HasSubtitle() == 1;
  // The subtitle strip sits under the main image. With a clock and a main height of 32, its top is
  // 19+32 = 51.
  v.titleStrip = v.titleStripNew ? ViewRect{3, v.screenImage.top + r.MainHeight(), r.Width(), 16}
                                 : ViewRect{3, 3, r.Width(), 16};
  return v;
}

int CentredOffset(int clientExtent, int boxExtent) {
  // For example, a client of 800 and a box of 600 give 100; a box of 900 gives 4.
  return boxExtent > clientExtent ? 4 : (clientExtent - boxExtent) / 2;
}

const std::vector<std::string>& DesignedEffects() {
  static const std::vector<std::string> kEffects = {
      "⑴随机",     "⑵快速打出", "⑶向上拉幕", "⑷向下拉幕", "⑸向左拉幕", "⑹向右拉幕", "⑺上下闭合",
      "⑻上下对开", "⑼左右闭合", "⑽左右对开", "⑾左右扇出", "⑿右左扇出", "⒀向上移动", "⒁向下移动",
      "⒂向左移动", "⒃向右移动", "⒄向上连移", "⒅向下连移", "⒆向左连移", "⒇向右连移", "*静止显示"};
  return kEffects;
}

namespace {

// Walks k upward, so after designed[k] is inserted at position k, position k+1 is the next one
// compared. A list shorter than k gets the entry appended at its end.
void Ensure(std::vector<std::string>& list, int a, int b) {
  const auto& designed = DesignedEffects();
  for (int k = a; k <= b; ++k) {
    const auto pos = static_cast<std::size_t>(k);
    if (pos >= list.size() || list[pos] != designed[pos]) {
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(pos, list.size())), designed[pos]);
    }
  }
}

// Compares the one fixed position a against designed[a], designed[a+1] and so on in turn. Each
// erase pulls the next entry into position a, so a run of designed entries starting at a is
// removed.
void Remove(std::vector<std::string>& list, int a, int b) {
  const auto& designed = DesignedEffects();
  const auto at = static_cast<std::size_t>(a);
  for (int k = a; k <= b; ++k) {
    if (at < list.size() && list[at] == designed[static_cast<std::size_t>(k)]) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
}

}  // namespace

void AdjustEffectList(std::vector<std::string>& list, const TScreenRecord& r) {
  const int model = r.Model();
  const long long area = static_cast<long long>(r.Width()) * r.Height();
  const int h = r.Height();
  const int colour = r.ColourMode();
  // Model 4 always offers all eight moving entries, whatever its size.
  if (model == 4) {
    Ensure(list, 12, 19);
    return;
  }
  // Other models and colour modes leave the list exactly as it arrived.
  if (model < 0 || model > 3 || (colour != 1 && colour != 2)) return;
  // The limit is a pixel area that colour mode 2 halves. For example, 256x256 = 65,536 is under
  // 81,920, and with height 256 the screen keeps entries 12 to 15 and removes 16 to 19.
  const long long limit = colour == 2 ? 81'920 : 163'840;
  if (area < limit && h <= 64) Ensure(list, 12, 19);
  // A height of exactly 65 under the limit matches no rule here, so the list is kept as found.
  if (area < limit && h >= 66) Ensure(list, 12, 15);
  // Model 3 takes the removals of models 0 and 1, so a screen's list depends
  // on that screen alone and never on the screen shown before it.
  if (area >= limit)
    Remove(list, 12, 19);
  else if (h >= 66)
    Remove(list, 16, 19);
  // For example, a model 2 screen 48 rows high loses 16 to 19 here.
  if (model == 2 && h % 32 != 0) Remove(list, 16, 19);
}

const std::vector<std::string>& ClockFormatTexts() {
  static const std::vector<std::string> kFormats = {"00:00",
                                                    "01-01 00:00",
                                                    "2004-01-01 00:00",
                                                    "2004-01-01 Thu 00:00",
                                                    "2004年01月01日 00:00",
                                                    "2004年01月01日 00时00分",
                                                    "2004年01月01日 星期四 00时00分"};
  return kFormats;
}

std::vector<std::string> ClockFormats(const TScreenRecord& r) {
  const auto& f = ClockFormatTexts();
  const int w = r.Width();
  const bool t = r.HasTemperature() == 1;
  std::vector<int> pick;  // 1-based format numbers
  if (r.Model() == 0) {
    // A temperature area raises every width threshold by 80, and model 0 never offers formats 2, 3
    // or 5.
    const int base = t ? 80 : 0;
    if (w < 160 + base)
      pick = {1};
    else if (w < 184 + base)
      pick = {1, 4};
    else if (w < 240 + base)
      pick = {1, 4, 6};
    else
      pick = {1, 4, 6, 7};
  } else {
    const int base = t ? 80 : 0;
    // For example, model 1 at width 200 without temperature gives formats 1 to 6 (200 < 240). With
    // temperature it gives only 1 and 2 (200 < 128+80 = 208).
    const int longest = t ? (r.Model() == 1 ? 320 : 328) : 240;
    if (w < 88 + base)
      pick = {1};
    else if (w < 128 + base)
      pick = {1, 2};
    else if (w < 160 + base)
      pick = {1, 2, 3};
    else if (w < 184 + base)
      pick = {1, 2, 3, 4, 5};
    else if (w < longest)
      pick = {1, 2, 3, 4, 5, 6};
    else
      pick = {1, 2, 3, 4, 5, 6, 7};
  }
  std::vector<std::string> out;
  for (int n : pick) out.push_back(f[static_cast<std::size_t>(n - 1)]);
  return out;
}

int ReselectPosition(int remembered, int count) {
  return remembered >= 0 && remembered < count ? remembered : 0;
}

PadGeometry WritingPadGeometry(const TScreenRecord& r) {
  PadGeometry g{};
  g.editorWidth = r.MainWidth() + 25;
  // Main areas up to 16 rows high get 7 extra rows and taller ones get 3, so main 16 gives 23 and
  // main 32 gives 35.
  g.editorHeight = r.MainHeight() <= 16 ? r.MainHeight() + 7 : r.MainHeight() + 3;
  // For example, a main width of 800 gives an editor 825 wide inside a box 792 wide.
  g.boxClientWidth = std::min(g.editorWidth, 792);
  g.boxClientHeight = g.editorHeight;
  return g;
}
