/*
 * Checks the writing pad's pure helpers against fixed numbers: how the form is placed for a range
 * of editor widths, the line-spacing steps and their text, and the filtering of size text, keys
 * and the save name.
 */
#include "tools/writing_pad.h"

#include <gtest/gtest.h>

namespace {

// The main window makes the editor the main area's width + 25; the form
// follows the editor's width in three bands.
TEST(WritingPadTest, TheFormWidthFollowsTheEditorInThreeBands) {
  const struct {
    int areaWidth, formWidth;
    bool centre;
  } rows[] = {{64, 352, true},  {313, 352, true},  {314, 355, true},  {320, 361, true},
              {766, 807, true}, {767, 804, false}, {1024, 804, false}};
  // The rows fix the band edges. Area widths 313 and 314 (editors 338 and 339) leave the 352
  // floor, and from there the form is the editor + 16. Area widths 766 and 767 (editors 791 and
  // 792) switch to a fixed 804 that is not centred.
  for (const auto& row : rows) {
    const int editor = row.areaWidth + 25;
    const PadFormPlacement p = FitPadFormToEditor(editor, 39, std::min(editor, 792));
    EXPECT_EQ(p.formWidth, row.formWidth) << row.areaWidth;
    EXPECT_EQ(p.centre, row.centre) << row.areaWidth;
    EXPECT_EQ(p.formHeight, 39 + 206);
  }
  EXPECT_EQ(FitPadFormToEditor(89, 39, 89).editorLeft, 0);
  EXPECT_EQ(FitPadFormToEditor(89, 39, 300).editorLeft, 105);
  EXPECT_EQ(FitPadFormToEditor(1049, 39, 792).editorLeft, 0) << "never left of the box";
}

TEST(WritingPadTest, LineSpacingStepsByAtwentiethBetweenItsFloorAndWhatItsByteHolds) {
  EXPECT_EQ(PadSpacingText(kPadSpacingStart), "0.75");
  int s = kPadSpacingStart;
  s = PadSpacingUp(s);
  EXPECT_EQ(PadSpacingText(s), "0.8");
  s = PadSpacingUp(s);
  EXPECT_EQ(PadSpacingText(s), "0.85");
  for (int i = 0; i < 10; ++i) s = PadSpacingDown(s);
  EXPECT_EQ(s, 15) << "never below 0.75";
  EXPECT_EQ(PadSpacingByte(PadSpacingOfText("0.75")), 15);
  // Far up the spacing stops at 12.75 lines: 256 twentieths would wrap the
  // byte to no spacing at all.
  for (int i = 0; i < 400; ++i) s = PadSpacingUp(s);
  EXPECT_EQ(s, 255);
  EXPECT_EQ(PadSpacingText(s), "12.75");
  EXPECT_EQ(PadSpacingByte(PadSpacingOfText("99")), 255);
  // Whole values drop the fraction: 20 twentieths is written as 1, and 16 as 0.8, not 0.80.
  EXPECT_EQ(PadSpacingText(20), "1");
  EXPECT_EQ(PadSpacingOfText("x"), -1);
}

TEST(WritingPadTest, TheSizeTextIsAWholeNumberOfPointsOr12) {
  // 1.5 is refused even though PadAcceptsKey lets '.' through, and 0 and 99999 are refused too; an
  // empty text stays empty instead of falling back to 12.
  for (const char* bad : {"a", "1a", "-3", "0", "99999", "1.5"}) EXPECT_EQ(PadSizeText(bad), "12") << bad;
  EXPECT_EQ(PadSizeText("36"), "36");
  EXPECT_EQ(PadSizeText(""), "");
  // Codes 8 and 13 are backspace and carriage return, so these editing keys pass along with the
  // digits.
  for (char32_t k : {U'0', U'9', U'.', char32_t{8}, char32_t{13}}) EXPECT_TRUE(PadAcceptsKey(k));
  for (char32_t k : {U'a', U' ', U'-', U'中'}) EXPECT_FALSE(PadAcceptsKey(k));
  EXPECT_EQ(PadSaveName(0), "Ping1-1.rtf");
}

}  // namespace
