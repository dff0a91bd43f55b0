/*
 * Tests the functions that decide which send controls a screen's panel shows, enables and labels.
 * They go by four inputs: the screen's work files in the folder, the screen record's model and
 * area flags, the selected page-tree node, and whether a transfer is running. Screen index 0 looks
 * for files numbered 1, such as Ping1.imf, and file names match in any letter case. The last test
 * covers the broadcast toggle and the layout it returns.
 */
#include "editor/send_controls.h"

#include <gtest/gtest.h>

#include "support/temp_program_folder.h"

namespace {

class SendControlsTest : public TempProgramFolderTest {
 protected:
  // Builds the default record with only the model changed; the model is narrowed to one byte, so
  // the tests only pass small values.
  TScreenRecord Record(int model) {
    TScreenRecord r = DefaultScreenRecord();
    r.SetModel(static_cast<std::uint8_t>(model));
    return r;
  }
  // Only a file's presence matters to the decisions, so one byte of content is enough.
  void Touch(const char* name) { WriteFile(name, std::string("x")); }
};

TEST_F(SendControlsTest, MainAreaNeedsBothPingFilesInAnySpelling) {
  const TScreenRecord r = Record(2);
  const PageTreeInfo pages{false, "Page1"};
  Touch("Ping1.imf");
  // With the page file but no list file, the main send and every control tied to it come back
  // false.
  auto d = DecideMainSend(folder_, 0, r, pages, false);
  EXPECT_FALSE(d.enabled);
  EXPECT_EQ(d.lock.enabled, false);
  EXPECT_EQ(d.preview, false);
  EXPECT_EQ(d.save, false);
  Touch("PING1.LIS");
  d = DecideMainSend(folder_, 0, r, pages, false);
  EXPECT_TRUE(d.enabled);
  EXPECT_EQ(d.preview, true);
  EXPECT_EQ(d.modify, true);
  EXPECT_EQ(d.lock.enabled, true);
  // Another screen's files do not count.
  EXPECT_FALSE(DecideMainSend(folder_, 1, r, pages, false).enabled);
}

TEST_F(SendControlsTest, ASubtitleWithoutItsPageDataDisablesOnlyThePreview) {
  TScreenRecord r = Record(1);
  r.SetHasSubtitle(1);
  Touch("ping1.lis");
  Touch("ping1.imf");
  // An empty page-tree info leaves modify and save unset rather than false, while preview still
  // gets a value.
  auto d = DecideMainSend(folder_, 0, r, {}, false);
  EXPECT_TRUE(d.enabled);
  EXPECT_EQ(d.preview, false);
  EXPECT_EQ(d.modify, std::nullopt);
  EXPECT_EQ(d.save, std::nullopt);
  Touch("title1.IMF");
  d = DecideMainSend(folder_, 0, r, {}, false);
  EXPECT_EQ(d.preview, true);
}

TEST_F(SendControlsTest, LockButtonCaptionFollowsTheSelectedPage) {
  TScreenRecord r = Record(2);
  r.SetLockedPage(3);
  // Screen 2's locked page is 3, so selecting "Page3" offers 解锁 and any other page offers 锁定.
  EXPECT_EQ(DecideLockButton(r, {false, "Page3"}, false).caption, std::string("解锁"));
  EXPECT_EQ(DecideLockButton(r, {false, "Page4"}, false).caption, std::string("锁定"));
  // A TimePage node gets the lock button disabled and no caption, unlike a plain page node.
  const LockDecision timePage = DecideLockButton(r, {false, "TimePage2"}, false);
  EXPECT_EQ(timePage.enabled, false);
  EXPECT_EQ(timePage.caption, std::nullopt);
  const LockDecision none = DecideLockButton(r, {true, ""}, false);
  EXPECT_FALSE(none.enabled || none.caption || none.visible);
  // Model 0 has no lock command: only the file-node test disables it.
  EXPECT_EQ(DecideLockButton(Record(0), {false, "Page3"}, false).caption, std::nullopt);
  Touch("ping1.lis");
  Touch("ping1.imf");
  // Model 0 keeps the lock disabled even when both work files exist and a page is selected.
  EXPECT_EQ(DecideMainSend(folder_, 0, Record(0), {false, "Page3"}, false).lock.enabled, false);
}

TEST_F(SendControlsTest, SubtitleClockAndTemperature) {
  TScreenRecord r = Record(1);
  // Without the subtitle flag, the title send is off and no preview decision is made.
  EXPECT_FALSE(DecideTitleSend(folder_, 0, r, false).enabled);
  EXPECT_EQ(DecideTitleSend(folder_, 0, r, false).preview, std::nullopt);
  r.SetHasSubtitle(1);
  EXPECT_EQ(DecideTitleSend(folder_, 0, r, false).preview, false);
  Touch("title1.txt");
  EXPECT_TRUE(DecideTitleSend(folder_, 0, r, false).enabled);
  EXPECT_EQ(DecideTitleSend(folder_, 0, r, false).preview, false);
  Touch("Ping1.imf");
  EXPECT_EQ(DecideTitleSend(folder_, 0, r, false).preview, false)
      << "the subtitle's own page data is still missing";
  // With the subtitle flag set, the preview needs both Ping1.imf and Title1.imf.
  Touch("Title1.imf");
  EXPECT_EQ(DecideTitleSend(folder_, 0, r, false).preview, true);
  r.SetHasSubtitle(0);
  folder_.Erase("Title1.imf");
  EXPECT_EQ(DecideTitleSend(folder_, 0, r, false).preview, true) << "no subtitle area, no Title1.imf needed";
  r.SetHasSubtitle(1);

  // The clock send follows the clock flag alone, and the temperature send also depends on the
  // model.
  EXPECT_FALSE(DecideTimeSend(r, false));
  r.SetHasClock(1);
  EXPECT_TRUE(DecideTimeSend(r, false));
  r.SetHasTemperature(1);
  EXPECT_TRUE(DecideTemperatureSend(r, false));
  r.SetModel(0);
  EXPECT_FALSE(DecideTemperatureSend(r, false)) << "model 0 has no temperature command";
}

TEST_F(SendControlsTest, ARunningTransferKeepsEverySendControlDisabled) {
  TScreenRecord r = Record(2);
  r.SetHasClock(1);
  r.SetHasTemperature(1);
  for (const char* f : {"ping1.lis", "Ping1.imf", "Title1.Txt"}) Touch(f);
  // A running transfer turns the sends off but leaves preview as the files decide.
  const auto main = DecideMainSend(folder_, 0, r, {false, "Page1"}, true);
  EXPECT_FALSE(main.enabled);
  EXPECT_EQ(main.lock.enabled, false);
  EXPECT_EQ(main.preview, true) << "the canvas is not a send control";
  EXPECT_FALSE(DecideTitleSend(folder_, 0, r, true).enabled);
  EXPECT_FALSE(DecideTimeSend(r, true));
  EXPECT_FALSE(DecideTemperatureSend(r, true));
}

TEST(BroadcastMode, ToggleTwiceReturnsToTheTreeAlone) {
  const BroadcastLayout on = ToggleBroadcast(false);
  EXPECT_TRUE(on.checked);
  EXPECT_TRUE(on.groupPanelShown);
  // Turning broadcast on shows the group panel and sets the tree height to 305; turning it off
  // sets the height back to 0.
  EXPECT_EQ(on.treeHeight, 305);
  const BroadcastLayout off = ToggleBroadcast(on.checked);
  EXPECT_FALSE(off.checked);
  EXPECT_FALSE(off.groupPanelShown);
  EXPECT_EQ(off.treeHeight, 0);
}

}  // namespace
