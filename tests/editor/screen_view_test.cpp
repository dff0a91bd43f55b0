/*
 * Covers the per-screen decisions of the screen view. These are which moving effects the effect
 * list keeps for a model, size and colour mode, and which clock formats fit. They also include
 * which commands and status texts are shown, and the pixel geometry of the work area and writing
 * pad. AdjustEffectList edits a list in place and is applied again each time the screen changes.
 * The tests therefore chain calls to check that removed entries return to their designed places.
 */
#include "editor/screen_view.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace {

// The main area is set to the full screen size, so size-dependent decisions see a single value.
TScreenRecord Screen(int model, int width, int height, int colour) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetModel(static_cast<std::uint8_t>(model));
  r.SetWidth(width);
  r.SetHeight(height);
  r.SetMainWidth(width);
  r.SetMainHeight(height);
  r.SetColourMode(colour);
  return r;
}

// Which of the moving entries 12..19 the list holds.
std::string Moving(const std::vector<std::string>& list) {
  // Gives one character per entry, '1' where designed entry k is still in the list. Entries are
  // found by text, so their positions in the list do not matter.
  std::string out;
  const auto& d = DesignedEffects();
  for (int k = 12; k <= 19; ++k) {
    out += std::find(list.begin(), list.end(), d[static_cast<std::size_t>(k)]) != list.end() ? '1' : '0';
  }
  return out;
}

TEST(ScreenView, EffectListByModelSizeAndColour) {
  struct Row {
    int model, width, height, colour;
    const char* moving;
  } rows[] = {
      {1, 256, 64, 2, "11111111"},   {1, 256, 128, 2, "11110000"}, {0, 640, 128, 2, "00000000"},
      {1, 1280, 128, 1, "00000000"}, {2, 256, 48, 1, "11110000"},  {2, 256, 64, 1, "11111111"},
      {4, 2048, 256, 2, "11111111"}, {2, 256, 16, 1, "11110000"},  {0, 256, 128, 1, "11110000"},
  };
  // For example, model 1 keeps all eight at 256 x 64, only the first four at 256 x 128, and none
  // at 1280 x 128. The static entry always stays last.
  for (const auto& row : rows) {
    std::vector<std::string> list = DesignedEffects();
    AdjustEffectList(list, Screen(row.model, row.width, row.height, row.colour));
    EXPECT_EQ(Moving(list), row.moving) << row.model << " " << row.width << "x" << row.height;
    EXPECT_EQ(list.back(), "*静止显示");
  }
  std::vector<std::string> list = DesignedEffects();
  AdjustEffectList(list, Screen(1, 256, 128, 2));
  // Removing four moving entries leaves 17, with the static entry at index 16.
  ASSERT_EQ(list.size(), 17u);
  EXPECT_EQ(list[16], "*静止显示");
}

TEST(ScreenView, EffectListIsRebuiltFromWhatThePreviousScreenLeft) {
  std::vector<std::string> list = DesignedEffects();
  AdjustEffectList(list, Screen(0, 640, 128, 2));  // large: no moving entries
  AdjustEffectList(list, Screen(1, 256, 64, 2));   // small again: all back, in place
  // Entries removed for a large screen come back at their designed positions.
  EXPECT_EQ(list, DesignedEffects());
  // Model 3 removes as models 0 and 1 do: its list is the same whichever
  // screen was shown before.
  for (const TScreenRecord& before : {Screen(0, 640, 128, 2), Screen(1, 256, 64, 2)}) {
    SCOPED_TRACE(testing::Message() << "after model " << int(before.Model()));
    for (const auto& [after, moving] :
         {std::pair{Screen(3, 2048, 256, 2), "00000000"}, std::pair{Screen(3, 256, 128, 2), "11110000"},
          std::pair{Screen(3, 256, 48, 1), "11111111"}}) {
      list = DesignedEffects();
      AdjustEffectList(list, before);
      // Whether the previous screen was model 0 or model 1, model 3 gives the same eight flags for
      // each size.
      AdjustEffectList(list, after);
      EXPECT_EQ(Moving(list), moving) << after.Width() << "x" << after.Height();
    }
  }
  AdjustEffectList(list, Screen(0, 640, 128, 2));
  // An odd colour mode leaves the list alone.
  AdjustEffectList(list, Screen(1, 256, 64, 3));
  // Colour mode 3 neither adds nor removes entries, so the list stays as the 640 x 128 call left
  // it.
  EXPECT_EQ(Moving(list), "00000000");
}

TEST(ScreenView, ClockFormatsByModelWidthAndTemperature) {
  struct Row {
    int model, width;
    bool temperature;
    std::size_t count;
  } rows[] = {
      {1, 200, false, 6}, {1, 200, true, 2},  {3, 320, true, 6},  {1, 320, true, 7},  {1, 87, false, 1},
      {1, 88, false, 2},  {2, 128, false, 3}, {4, 160, false, 5}, {1, 240, false, 7}, {0, 159, false, 1},
      {0, 160, false, 2}, {0, 184, false, 3}, {0, 240, false, 4}, {0, 319, true, 3},  {0, 320, true, 4},
  };
  for (const auto& row : rows) {
    TScreenRecord r = Screen(row.model, row.width, 32, 1);
    r.SetHasTemperature(row.temperature);
    // The count rises with width and drops when a temperature shares the band. Model 1 at 200
    // pixels offers 6 formats, or 2 with temperature. Model 0 steps up at 160, 184 and 240.
    EXPECT_EQ(ClockFormats(r).size(), row.count) << row.model << " " << row.width << " " << row.temperature;
  }
  const auto zero = ClockFormats(Screen(0, 240, 32, 1));
  EXPECT_EQ(zero, (std::vector<std::string>{"00:00", "2004-01-01 Thu 00:00", "2004年01月01日 00时00分",
                                            "2004年01月01日 星期四 00时00分"}));
  // A position at or past the count, or a negative one, falls back to 0; a valid one is kept.
  EXPECT_EQ(ReselectPosition(5, 3), 0);
  EXPECT_EQ(ReselectPosition(2, 3), 2);
  EXPECT_EQ(ReselectPosition(-1, 3), 0);
}

TEST(ScreenView, CommandsOfferedByModelAndConnection) {
  TScreenRecord r = Screen(0, 256, 128, 1);
  r.SetLockedPage(5);
  // Model 0 shows no lock state: even with page 5 locked, the second status panel stays empty.
  ScreenViewState v = DecideScreenView(r, 0);
  EXPECT_FALSE(v.groupFlagVisible);
  EXPECT_TRUE(v.hideScreenGroupPanel);
  EXPECT_TRUE(v.lockButtonHidden);
  EXPECT_FALSE(v.temperatureVisible || v.resetVisible || v.timePageItemsVisible || v.lightVisible);
  EXPECT_EQ(v.statusPanel2, "");

  r = Screen(2, 256, 128, 1);
  r.SetName(Utf8ToGbk("大厅"));
  r.SetLockedPage(5);
  v = DecideScreenView(r, 2);
  // Screen index 2 appears as "3-" before the name and the locked page number.
  EXPECT_EQ(v.statusPanel2, "3-大厅锁定显示第5页。");
  EXPECT_TRUE(v.groupFlagVisible && v.temperatureVisible && v.resetVisible && v.updateLockButton);
  EXPECT_TRUE(v.timePageItemsVisible && v.setTimePageEnabled);
  EXPECT_FALSE(v.lightVisible);
  r.SetCommType(kCommNetwork);
  // A network link hides the group flag on the same model.
  EXPECT_FALSE(DecideScreenView(r, 2).groupFlagVisible);

  r.SetModel(1);
  EXPECT_FALSE(DecideScreenView(r, 0).timePageItemsVisible);
  r.SetModel(3);
  EXPECT_TRUE(DecideScreenView(r, 0).lightVisible);
  r.SetTimedPowerEnabled(0);
  EXPECT_FALSE(DecideScreenView(r, 0).timeOnOffEnabled);
}

TEST(ScreenView, WorkAreaGeometry) {
  TScreenRecord r = Screen(1, 256, 128, 1);
  r.SetHasClock(1);
  r.SetHasSubtitle(1);
  r.SetMainHeight(96);
  const ScreenViewState v = DecideScreenView(r, 0);
  // The panel is the screen size plus 10 each way. The image sits 3 pixels in and is pushed down
  // by the 16-pixel clock strip to y 19.
  EXPECT_EQ(v.panelWidth, 266);
  EXPECT_EQ(v.panelHeight, 138);
  EXPECT_EQ(v.screenImage, (ViewRect{3, 19, 256, 96}));
  EXPECT_EQ(v.richEdit, (ViewRect{0, 0, 263, 100}));
  EXPECT_TRUE(v.timeStripShown);
  EXPECT_EQ(v.timeStrip, (ViewRect{3, 3, 256, 16}));
  EXPECT_TRUE(v.titleStripNew);
  // The subtitle strip sits right under the image, at 19 + 96 = 115.
  EXPECT_EQ(v.titleStrip, (ViewRect{3, 115, 256, 16}));
  r.SetHasClock(0);
  r.SetHasSubtitle(0);
  const ScreenViewState plain = DecideScreenView(r, 0);
  EXPECT_EQ(plain.screenImage.top, 3);
  EXPECT_FALSE(plain.timeStripShown);
  EXPECT_FALSE(plain.titleStripNew);
  // Without clock and subtitle the image starts at y 3, and the title strip rectangle stays at (3,
  // 3).
  EXPECT_EQ(plain.titleStrip, (ViewRect{3, 3, 256, 16}));
  // (500 - 266) / 2 = 117. When the space is smaller than the panel, the offset is 4 rather than
  // negative.
  EXPECT_EQ(CentredOffset(500, 266), 117);
  EXPECT_EQ(CentredOffset(200, 266), 4);
}

TEST(ScreenView, WritingPadGeometry) {
  TScreenRecord r = Screen(1, 1024, 16, 1);
  PadGeometry g = WritingPadGeometry(r);
  // For 1024 x 16 the editor is 25 wider and 7 taller than the main area. The box client width is
  // held at 792, below the editor's 1049.
  EXPECT_EQ(g.editorWidth, 1049);
  EXPECT_EQ(g.editorHeight, 23);
  EXPECT_EQ(g.boxClientWidth, 792);
  r.SetMainWidth(256);
  r.SetMainHeight(96);
  g = WritingPadGeometry(r);
  EXPECT_EQ(g.editorHeight, 99);
  // With a 256-wide main area, the box client width is 256 + 25 = 281.
  EXPECT_EQ(g.boxClientWidth, 281);
}

}  // namespace
