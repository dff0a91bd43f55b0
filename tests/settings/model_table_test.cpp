/*
 * Checks the figures shown for a screen model. ComputeScanFigures turns a model, a divider code, a
 * width and a height into a frequency text, an optional refresh rate, its text and a red flag.
 * DecodeDivider and EncodeDivider convert between a code and its divider and row order.
 * PageCapacity and the text helpers give the page count, the pixel count and the address switch
 * pattern.
 */
#include "settings/model_table.h"

#include <gtest/gtest.h>

#include "editor/screen_table.h"

namespace {

struct FrequencyRow {
  int model, dividerCode;
  const char* frequency;
  int refresh;  // 256 x 128
};

// Every divider of the models that compute their figures.
const FrequencyRow kFrequencyTable[] = {
    {0, 2, "扫描点频：11.1MHz", 337}, {0, 4, "扫描点频： 5.5MHz", 169}, {0, 6, "扫描点频： 3.7MHz", 112},
    {0, 8, "扫描点频： 2.8MHz", 84},  {2, 4, "扫描点频： 8.3MHz", 504}, {2, 6, "扫描点频： 5.5MHz", 336},
    {2, 8, "扫描点频： 4.1MHz", 252}, {4, 1, "扫描点频：10MHz", 610},   {4, 2, "扫描点频： 6.7MHz", 406},
    {4, 3, "扫描点频： 5MHz", 306},   {4, 4, "扫描点频： 4MHz", 244},   {4, 5, "扫描点频： 2.5MHz", 152},
};

// At 256 x 128, that is 32 768 pixels, model 4 with code 1 gives 10 000 000 / 32 768 ≈ 305.2,
// which doubles to 610. A rate below 100 gets one extra space before Hz.
TEST(ModelTable, FrequencyAndRefreshForEveryDivider) {
  for (const auto& row : kFrequencyTable) {
    SCOPED_TRACE(std::to_string(row.model) + "/" + std::to_string(row.dividerCode));
    const ScanFigures f = ComputeScanFigures(row.model, row.dividerCode, 256, 128);
    EXPECT_EQ(f.frequencyText, row.frequency);
    ASSERT_TRUE(f.refresh);
    EXPECT_EQ(*f.refresh, row.refresh);
    EXPECT_EQ(f.refreshText,
              "刷新帧频：" + std::to_string(row.refresh) + (row.refresh > 99 ? " Hz" : "  Hz"));
  }
  // Model 1 divides the same clock as model 0.
  EXPECT_EQ(ComputeScanFigures(1, 2, 256, 128).frequencyText, "扫描点频：11.1MHz");
}

// The result 3124, not 3125, shows that the rate is rounded before it is doubled: 1562.5 goes to
// the even 1562, then 2 x 1562.
TEST(ModelTable, RefreshRoundsHalvesToEvenAndColoursSlowRatesRed) {
  // 10 MHz over 6400 pixels is exactly 1562.5 Hz, doubled on model 4.
  EXPECT_EQ(*ComputeScanFigures(4, 1, 80, 80).refresh, 3124);
  // 512 x 256 is 131 072 pixels, so the same divider drops to about 42 Hz, which is red.
  const ScanFigures slow = ComputeScanFigures(0, 4, 512, 256);
  EXPECT_EQ(slow.refreshText, "刷新帧频：42  Hz");
  EXPECT_TRUE(slow.refreshRed);
  EXPECT_FALSE(ComputeScanFigures(0, 4, 256, 128).refreshRed);
}

TEST(ModelTable, SixtyHertzIsRedSixtyOneIsNot) {
  // Model 0, divider 8: 2.7625 MHz. 2762500 / 60 = 46041.7, / 61 = 45286.9.
  auto red = [](int w, int h) { return ComputeScanFigures(0, 8, w, h); };
  // The widths are chosen so the rounded rate lands on 60 and on 61, which puts the red boundary
  // between them.
  const ScanFigures at60 = red(46042, 1), at61 = red(45287, 1);
  EXPECT_EQ(*at60.refresh, 60);
  EXPECT_TRUE(at60.refreshRed);
  EXPECT_EQ(*at61.refresh, 61);
  EXPECT_FALSE(at61.refreshRed);
}

// Model 3 gives set texts, here 5 MHz and 150 Hz, and does not mark them red. A 0 x 0 screen
// yields no rate.
TEST(ModelTable, UnknownDividerAndFixedModelNeverDivide) {
  const ScanFigures unknown = ComputeScanFigures(2, 51, 256, 128);  // a model-4 code on model 2
  EXPECT_EQ(unknown.frequencyText, "扫描点频：未知");
  EXPECT_FALSE(unknown.refresh);
  EXPECT_FALSE(ComputeScanFigures(0, 0, 256, 128).refresh);
  EXPECT_FALSE(ComputeScanFigures(4, 1, 0, 0).refresh);
  const ScanFigures fixed = ComputeScanFigures(3, 4, 256, 128);
  EXPECT_EQ(fixed.frequencyText, "扫描点频： 5MHz");
  EXPECT_EQ(fixed.refreshText, "刷新帧频：150 Hz");
  EXPECT_FALSE(fixed.refreshRed);
}

// A code outside the model's set does not decode. EncodeDivider's middle argument is not the
// divider: on model 2, the value 1 with row order 1 packs to 22, and 22 decodes back to divider 6
// with row order 1.
TEST(ModelTable, DividerCodesPackDividerAndRowOrder) {
  EXPECT_EQ(DecodeDivider(2, 22)->divider, 6);
  EXPECT_EQ(DecodeDivider(2, 22)->rowOrderIndex, 1);
  EXPECT_EQ(DecodeDivider(4, 51)->divider, 8);
  EXPECT_EQ(DecodeDivider(4, 51)->rowOrderIndex, 3);
  EXPECT_FALSE(DecodeDivider(2, 5));
  EXPECT_FALSE(DecodeDivider(4, 6));
  EXPECT_FALSE(DecodeDivider(0, 3));
  EXPECT_EQ(EncodeDivider(2, 1, 1), 22);
  EXPECT_EQ(EncodeDivider(4, 2, 3), 51);
  EXPECT_EQ(EncodeDivider(0, 3, 0), 8);
}

TScreenRecord Screen(int model, int w, int h, int colours, int kb) {
  TScreenRecord r;
  r.SetModel(static_cast<std::uint8_t>(model));
  r.SetWidth(w);
  r.SetHeight(h);
  r.SetColourMode(colours);
  r.SetMemoryKB(kb);
  return r;
}

// MaxPageText right-aligns the count in three places, so 56 gains one space and 7 gains two.
TEST(ModelTable, PageCapacity) {
  EXPECT_EQ(PageCapacity(Screen(0, 256, 128, 1, 512)), 101);
  EXPECT_EQ(PageCapacity(Screen(1, 256, 128, 2, 512)), 56);
  EXPECT_EQ(PageCapacity(Screen(4, 1024, 512, 2, 2048)), 15);
  EXPECT_EQ(PageCapacity(Screen(4, 64, 16, 1, 2048)), 255);  // 15 872 would fit
  // Model 2 counts a height that is no multiple of 32 as the next band.
  EXPECT_EQ(PageCapacity(Screen(2, 256, 48, 1, 512)), PageCapacity(Screen(2, 256, 64, 1, 512)));
  EXPECT_EQ(PageCapacity(Screen(0, 256, 128, 0, 512)), 0);  // unknown colour mode
  EXPECT_EQ(PageCapacity(Screen(0, 256, 128, 1, 0)), 0);    // no memory left
  EXPECT_EQ(MaxPageText(101), "最多存储：101 数据页");
  EXPECT_EQ(MaxPageText(56), "最多存储： 56 数据页");
  EXPECT_EQ(MaxPageText(7), "最多存储：  7 数据页");
}

// PixelCountText counts in units of 1024, so 7 680 pixels is 7.5K. AddressSwitches gives six
// switches with the lowest bit first, so 1 becomes 100000.
TEST(ModelTable, PixelCountAndAddressSwitches) {
  EXPECT_EQ(PixelCountText(256, 128), "当前象素：32K象素点");
  EXPECT_EQ(PixelCountText(160, 48), "当前象素：7.5K象素点");
  EXPECT_EQ(AddressBits(0), "0");
  EXPECT_EQ(AddressBits(5), "101");
  EXPECT_EQ(AddressSwitches(0), "000000");
  EXPECT_EQ(AddressSwitches(1), "100000");
  EXPECT_EQ(AddressSwitches(5), "101000");
  EXPECT_EQ(AddressSwitches(63), "111111");
}

}  // namespace
