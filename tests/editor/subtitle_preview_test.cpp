#include "editor/subtitle_preview.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor/page_file.h"
#include "editor/screen_table.h"
#include "editor/subtitle.h"
#include "editor/work_files.h"
#include "platform/clock.h"
#include "support/temp_program_folder.h"

namespace {

constexpr int W = 16;
using std::chrono::milliseconds;

TScreenRecord Screen() {
  TScreenRecord s = DefaultScreenRecord();
  s.SetModel(3);
  s.SetColourMode(1);
  s.SetModuleStyle(0);
  s.SetDataFlow(0);
  s.SetWidth(W);
  s.SetHasSubtitle(1);
  return s;
}

// Page k of a test file lights column k - 1 of every row, so a frame tells
// which page (and how far scrolled) it shows.
std::vector<std::uint32_t> PagePixels(int k) {
  std::vector<std::uint32_t> p(W * 16, kLedBlack);
  for (int y = 0; y < 16; ++y) p[static_cast<std::size_t>(y) * W + (k - 1)] = kLedRed;
  return p;
}

class SubtitlePreviewTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    preview_.SetHandBack([this] {
      ++handBacks_;
      handedAt_.push_back(clock_.Now());
    });
    preview_.SetFrameChanged([this] { frames_.push_back(preview_.Frame()); });
  }

  void WriteTitle(int pages, std::uint8_t mode) {
    SubtitlePageBuilder builder(1, Screen(), {mode, 0, 0, mode == 1 ? std::uint8_t{8} : std::uint8_t{0}});
    for (int k = 1; k <= pages; ++k) {
      const auto pixels = PagePixels(k);
      builder.Append({reinterpret_cast<const std::uint8_t*>(pixels.data()), W * 4, W, 16});
    }
    builder.File().Save(folder_, WorkFiles::TitleImf(1));
  }

  // One turn of the band: hand over and run the clock until it hands back.
  void Turn() {
    const int before = handBacks_;
    preview_.HandOver();
    for (int guard = 0; handBacks_ == before && guard < 10000; ++guard) {
      const auto due = preview_.NextDue();
      ASSERT_TRUE(due) << "the band stopped without handing back";
      clock_.Advance(*due - clock_.Now());
      preview_.RunDue();
    }
    ASSERT_EQ(handBacks_, before + 1);
    EXPECT_FALSE(preview_.Running());
  }

  VirtualClock clock_;
  SubtitlePreview preview_{clock_};
  int handBacks_ = 0;
  std::vector<Clock::TimePoint> handedAt_;
  std::vector<std::vector<std::uint32_t>> frames_;
};

TEST_F(SubtitlePreviewTest, ScrollingPagesPlayBackToBackThenHandBack) {
  WriteTitle(3, kSubtitleScrollMode);
  preview_.Start(Screen(), 1, folder_);
  frames_.clear();
  Turn();
  // Each page: a load, then W drawing steps and one that ends the page.
  EXPECT_EQ(preview_.Steps(), 3 * (W + 1));
  EXPECT_EQ(clock_.Now() - Clock::TimePoint{}, 3 * (W + 2) * SubtitlePreview::kStep);
  ASSERT_EQ(frames_.size(), 3u * W);

  // Page 1 enters from the right over the black band: after its first step
  // only the last column shows its column 0.
  std::vector<std::uint32_t> first(W * 16, kLedBlack);
  for (int y = 0; y < 16; ++y) first[static_cast<std::size_t>(y) * W + (W - 1)] = kLedRed;
  EXPECT_EQ(frames_[0], first);
  // When a page has scrolled in wholly, the band shows it.
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(frames_[static_cast<std::size_t>(k * W - 1)], PagePixels(k)) << k;
  // Page 2 halfway: page 1 moved left by W/2, page 2 entering behind it.
  const auto& half = frames_[W + W / 2 - 1];
  EXPECT_EQ(half[0], kLedBlack);
  EXPECT_EQ(half[W / 2 + 1], kLedRed);  // page 2's column 1
  EXPECT_EQ(preview_.PageIndex(), 1);

  // The next hand-over starts again at page 1.
  frames_.clear();
  Turn();
  EXPECT_EQ(frames_[W - 1], PagePixels(1));
}

TEST_F(SubtitlePreviewTest, StaticPagesOnePerTurnWithTheHoldBetween) {
  WriteTitle(2, kSubtitleStaticMode);
  preview_.Start(Screen(), 1, folder_);
  std::vector<std::vector<std::uint32_t>> shown;
  for (int turn = 0; turn < 3; ++turn) {
    Turn();
    shown.push_back(preview_.Frame());
  }
  EXPECT_EQ(shown[0], PagePixels(1));
  EXPECT_EQ(shown[1], PagePixels(2));
  EXPECT_EQ(shown[2], PagePixels(1));
  EXPECT_EQ(preview_.Steps(), 3);
  // First turn: load after one tick, show after the next. Later turns: the
  // load waits 2500 ms after the hand-over.
  ASSERT_EQ(handedAt_.size(), 3u);
  EXPECT_EQ(handedAt_[0] - Clock::TimePoint{}, milliseconds(30));
  EXPECT_EQ(handedAt_[1] - handedAt_[0], milliseconds(2515));
  EXPECT_EQ(handedAt_[2] - handedAt_[1], milliseconds(2515));
}

TEST_F(SubtitlePreviewTest, AnUnknownModeHandsBackWithoutDrawing) {
  WriteTitle(2, 5);
  preview_.Start(Screen(), 1, folder_);
  frames_.clear();
  Turn();
  EXPECT_EQ(preview_.Steps(), 0);
  EXPECT_EQ(preview_.Frame(), std::vector<std::uint32_t>(W * 16, kLedBlack));
  EXPECT_EQ(preview_.PageIndex(), 2);  // that page is skipped
  Turn();
  EXPECT_EQ(preview_.PageIndex(), 1);
}

TEST_F(SubtitlePreviewTest, MissingOrDamagedFileHandsBackEveryTurn) {
  preview_.Start(Screen(), 1, folder_);
  Turn();                                                         // no Title1.imf
  WriteFile("Title1.imf", Bytes{1, 0xD2, 0, 3, 2, 16, 0, 0, 0});  // two pages claimed, none there
  Turn();
  EXPECT_EQ(preview_.Steps(), 0);
  EXPECT_EQ(handBacks_, 2);
}

TEST_F(SubtitlePreviewTest, StopEndsTheTurnAndStartResets) {
  WriteTitle(2, kSubtitleScrollMode);
  preview_.Start(Screen(), 1, folder_);
  preview_.HandOver();
  for (int tick = 0; tick < 5; ++tick) {
    clock_.Advance(milliseconds(15));
    preview_.RunDue();
  }
  EXPECT_TRUE(preview_.Running());
  EXPECT_EQ(preview_.Steps(), 4);
  preview_.Stop();
  EXPECT_FALSE(preview_.Running());
  EXPECT_FALSE(preview_.NextDue());
  EXPECT_EQ(handBacks_, 0);

  preview_.Start(Screen(), 1, folder_);
  EXPECT_EQ(preview_.PageIndex(), 1);
  EXPECT_EQ(preview_.Frame(), std::vector<std::uint32_t>(W * 16, kLedBlack));
}

}  // namespace
