// The clock and temperature controls on their own: what a user's choice
// writes into SetTime<N> and Temperature<N>, what the band shows, and how the
// controls come back from the files.
#include "app/ui/clock_band.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTimer>
#include <memory>

#include "app/ui/screen_groups.h"
#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "platform/render/qt_text.h"
#include "support/temp_program_folder.h"

namespace {

// Each test gets a ScreenGroups over the document, folder and prompter, a timer owned by the
// groups, a virtual clock at 09:07:30, and a ClockBand over them all. rec_ describes a 128-wide
// model 2 screen with colour mode 2, a clock and a temperature, and ApplyChoiceLists applies it
// before any test chooses.
class ClockBandTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    groups_ = std::make_unique<ScreenGroups>(doc_, folder_, prompter_);
    // Parented to groups_, so the timer is destroyed with it and the fixture never deletes the raw
    // pointer.
    timer_ = new QTimer(groups_.get());
    clock_.SetLocalNow(LocalDateTime::Of(2026, 3, 1, 9, 7, 30));
    band_ = std::make_unique<ClockBand>(groups_.get(), timer_, clock_, folder_, prompter_);
    strip_ = std::make_unique<QLabel>();
    strip_->resize(128, 16);
    rec_.SetModel(2);
    rec_.SetWidth(128);
    rec_.SetMainWidth(128);
    rec_.SetColourMode(2);
    rec_.SetHasClock(1);
    rec_.SetHasTemperature(1);
    groups_->ApplyChoiceLists(rec_);
  }

  // setCurrentIndex alone does not emit activated, the signal a user's pick sends, so Choose emits
  // it by hand. A text missing from the list gives findText -1, which clears the selection.
  void Choose(QComboBox* list, const QString& text) {
    list->setCurrentIndex(list->findText(text));
    emit list->activated(list->currentIndex());
  }

  ScreenDocument doc_;
  std::unique_ptr<ScreenGroups> groups_;
  QTimer* timer_ = nullptr;
  VirtualClock clock_;
  std::unique_ptr<ClockBand> band_;
  std::unique_ptr<QLabel> strip_;
  TScreenRecord rec_;
};

// Four user actions each ask for one refresh: three touch the clock (format, alignment, colour)
// and one the temperature alignment.
TEST_F(ClockBandTest, AChoiceRefreshesAndMarksTheArea) {
  int refreshes = 0, clockEdits = 0, temperatureEdits = 0;
  QObject::connect(band_.get(), &ClockBand::refreshWanted, [&] { ++refreshes; });
  QObject::connect(band_.get(), &ClockBand::clockEdited, [&] { ++clockEdits; });
  QObject::connect(band_.get(), &ClockBand::temperatureEdited, [&] { ++temperatureEdits; });
  Choose(band_->Comb_DateTime, QStringLiteral("00:00"));
  band_->RadioBtn_Right->click();
  Choose(band_->Comb_TimerColor, QStringLiteral("黄"));
  band_->Rad_TempLeft->click();
  EXPECT_EQ(refreshes, 4);
  EXPECT_EQ(clockEdits, 3);
  EXPECT_EQ(temperatureEdits, 1);

  // Refresh writes both files from the controls and the virtual clock; byte 8 of SetTime1 holds
  // the minute, 0x07 at 09:07.
  band_->Refresh(rec_, 0, strip_.get());
  EXPECT_EQ(ReadFile("SetTime1"), (Bytes{0x01, 0xC2, 0x0B, 0x03, 0x34, 0x03, 0x01, 0x30, 0x07, 0x09, 0x01,
                                         0x03, 0x07, 0x26, 0xAA}));
  EXPECT_EQ(ReadFile("Temperature1"), (Bytes{0x01, 0xC2, 0x00, 0x01, 0x01, 0x11, 0xAA}));
  EXPECT_FALSE(band_->GrpBx_Temperature->isEnabled());  // the clock's alignment governs
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(strip_.get());
  ASSERT_NE(a, nullptr);
  // The strip's accessible name carries the shown text: the clock in the chosen 00:00 form, then
  // the temperature.
  EXPECT_EQ(ToUtf8(a->text(QAccessible::Name)), "09:07 温度:00℃");
  const QImage shown = strip_->pixmap().toImage();
  ASSERT_EQ(shown.size(), QSize(128, 16));
  // The chosen yellow must appear in column 8 or 9 of at least one of the 16 rows.
  bool yellowAt8 = false;
  for (int y = 0; y < 16; ++y)
    yellowAt8 |= (shown.pixel(8, y) & 0xFFFFFF) == 0xFFFF00 || (shown.pixel(9, y) & 0xFFFFFF) == 0xFFFF00;
  EXPECT_TRUE(yellowAt8);

  // The time moves with the clock.
  clock_.Advance(std::chrono::minutes(1));
  band_->Refresh(rec_, 0, strip_.get());
  // One minute on, the minute byte goes from 0x07 to 0x08.
  EXPECT_EQ(ReadFile("SetTime1")[8], 0x08);
}

// Model 3 at width 400 is applied before loading, so the lists hold every entry the frames name.
// LoadSettings must set each control from them without a message.
TEST_F(ClockBandTest, SettingsComeBackFromTheFiles) {
  rec_.SetModel(3);
  rec_.SetWidth(400);  // wide enough for every format
  groups_->ApplyChoiceLists(rec_);
  WriteFile("SetTime1", Bytes{0x01, 0xC2, 0x0B, 0x03, 0x35, 0x02, 0x01, 0, 0, 0, 1, 1, 1, 0, 0xAA});
  WriteFile("Temperature1", Bytes{0x01, 0xC2, 0x00, 0x12, 0x01, 0x21, 0xAA});
  ASSERT_TRUE(band_->LoadSettings(rec_, 0));
  EXPECT_EQ(band_->Comb_DateTime->currentIndex(), 4);
  EXPECT_TRUE(band_->RadioBtn_Right->isChecked());
  EXPECT_EQ(band_->Comb_TimerColor->currentText(), QStringLiteral("绿"));
  EXPECT_TRUE(band_->Rad_TempCenter->isChecked());
  EXPECT_EQ(band_->Comb_TemperatureMode->currentIndex(), 1);
  EXPECT_EQ(band_->Comb_Temperature->currentText(), QStringLiteral("绿"));
  EXPECT_TRUE(prompter_.Messages().empty());

  // Written again from the controls, the frames are as they were (bar the time).
  band_->Refresh(rec_, 0, strip_.get());
  // Bytes 4 and 5 come from the controls, so they return as loaded; the time bytes are not
  // compared because Refresh writes the clock's current time.
  EXPECT_EQ(ReadFile("SetTime1")[4], 0x35);
  EXPECT_EQ(ReadFile("SetTime1")[5], 0x02);
  EXPECT_EQ(ReadFile("Temperature1"), (Bytes{0x01, 0xC2, 0x00, 0x12, 0x01, 0x21, 0xAA}));
}

// A two-byte SetTime1 is reported once, yet LoadSettings still reads Temperature1 and returns
// true. An empty SetTime1 makes it return false and leaves the clock alignment as set.
TEST_F(ClockBandTest, ShortAndEmptyFiles) {
  WriteFile("SetTime1", Bytes{0x01, 0xC2});
  WriteFile("Temperature1", Bytes{0x01, 0xC2, 0x00, 0x03, 0x01, 0x11, 0xAA});
  EXPECT_TRUE(band_->LoadSettings(rec_, 0));
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].title, "提示");
  EXPECT_EQ(prompter_.Messages()[0].text, "找不到时间设置相关文件！ ");
  EXPECT_TRUE(band_->Rad_TempLeft->isChecked());  // the load went on

  WriteFile("SetTime1", Bytes{});
  band_->RadioBtn_Center->setChecked(true);
  EXPECT_FALSE(band_->LoadSettings(rec_, 0));
  EXPECT_TRUE(band_->RadioBtn_Center->isChecked());
}

// Model 4 is set without ApplyChoiceLists; Comb_Time stays disabled until Chk_Time is ticked.
TEST_F(ClockBandTest, Model4PartsAndTheirLists) {
  rec_.SetModel(4);
  rec_.SetHasTemperature(0);
  EXPECT_FALSE(band_->Comb_Time->isEnabled());
  band_->Chk_Time->click();
  EXPECT_TRUE(band_->Comb_Time->isEnabled());
  Choose(band_->Comb_Time, QStringLiteral("HH:mm"));
  band_->Chk_Year->click();
  Choose(band_->Comb_Year, QStringLiteral("YYYY-MM-DD"));
  Choose(band_->Comb_YearColor, QStringLiteral("绿"));
  band_->RadbtnAlign2->click();
  band_->Refresh(rec_, 0, strip_.get());
  const Bytes f = ReadFile("SetTime1");
  // Only bytes 3 to 11 are compared, since the frame's other bytes do not come from the choices
  // made here.
  EXPECT_EQ(Bytes(f.begin() + 3, f.begin() + 12),
            (Bytes{0x05, 0x02, 0xFF, 0xFF, 0x04, 0x01, 0xFF, 0xFF, 0x02}));
  EXPECT_FALSE(band_->GrpBx_Temperature->isEnabled());

  // A bad format read back selects the first entry.
  Bytes bad = f;
  // Byte 3 set to 9 names no entry of the year list.
  bad[3] = 9;
  WriteFile("SetTime1", bad);
  // Picking another entry first shows that the load really moves the selection back to index 0,
  // and the refresh then writes 0x01 at byte 3.
  Choose(band_->Comb_Year, QStringLiteral("YY.MM.DD"));
  ASSERT_TRUE(band_->LoadSettings(rec_, 0));
  EXPECT_EQ(band_->Comb_Year->currentIndex(), 0);
  band_->Refresh(rec_, 0, strip_.get());
  EXPECT_EQ(ReadFile("SetTime1")[3], 0x01);
}

}  // namespace
