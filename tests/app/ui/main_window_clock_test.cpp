// The clock band, the temperature area and the time areas in the main window:
// what a user's choices write, what the band shows, what reaches a card on a
// pseudo-terminal, and the count-time file behind the time labels.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <filesystem>

#include "app/ui/clock_band.h"
#include "editor/time_areas.h"
#include "editor/ui/page_canvas_widget.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/time_area_labels.h"
#include "editor/ui/time_label.h"
#include "link/command_frame.h"
#include "link/ui/qt_link_coordinator.h"
#include "main_window_fixture.h"
#include "platform/render/qt_text.h"
#include "support/ui/heard.h"
#include "support/ui/process_until.h"
#include "tests/sim/serial_pty.h"

namespace {

using namespace std::chrono_literals;

// A model-specific 128×32 RS232 screen on COM1 with its main area on, used by every test here.
TScreenRecord ClockScreen(int model) {
  TScreenRecord r = NamedScreen("屏1", model);
  r.SetWidth(128);
  r.SetMainWidth(128);
  r.SetHeight(32);
  r.SetMainHeight(32);
  r.SetColourMode(2);
  r.SetCommType(kCommRS232);
  r.SetComPort(1);
  r.SetHasMainArea(1);
  return r;
}

class MainWindowClockTest : public MainWindowTest {
 protected:
  TFrm_Main& OpenAt(const TScreenRecord& r) {
    WriteSysSetup({r}, 0);
    TFrm_Main& w = Open();
    // The virtual clock is handed over after Open, so every refresh and label from then on reads
    // this fixed moment, 09:07:30.
    clock_.SetLocalNow(LocalDateTime::Of(2026, 3, 1, 9, 7, 30));  // a Sunday
    w.SetClock(clock_);
    return w;
  }
  static void Choose(QComboBox* list, const QString& text) {
    list->setCurrentIndex(list->findText(text));
    // setCurrentIndex alone does not emit activated, and the window reacts to that signal, so it
    // is emitted here as a user's pick would.
    emit list->activated(list->currentIndex());
  }
  // One send through `action` to a card that takes `dataLength` bytes and
  // answers; the status panel's text afterwards.
  std::string SendToCard(QAction* action, std::size_t dataLength, Bytes* got) {
    // A new card is built on the shared pty_ for each send. Every message shown during the send is
    // a failure, and the wait covers the 6 header bytes plus the data.
    ScriptedCard card = ScriptedCard::Single(6, dataLength);
    card.headerAnswer = {{1ms, {1}}};
    card.finalAnswer = {{1ms, {1}}};
    PtyCard ptyCard(pty_, card);
    EXPECT_TRUE(action->isEnabled()) << ToUtf8(action->text());
    const std::size_t told = prompter_.Messages().size();
    action->trigger();
    for (std::size_t i = told; i < prompter_.Messages().size(); ++i)
      ADD_FAILURE() << prompter_.Messages()[i].text;
    EXPECT_TRUE(ptyCard.WaitForBytes(6 + dataLength, 5000ms));
    EXPECT_TRUE(ProcessUntil([&] { return !window_->Link()->Coordinator().IsTransferRunning(); }));
    // got receives the last read, which is left alone if nothing arrived.
    if (got && !ptyCard.Received().empty()) *got = ptyCard.Received().back().bytes;
    return Heard(window_->findChild<QLabel*>(QStringLiteral("StatusBarE_Panel2")));
  }

  VirtualClock clock_;
  PtyPair pty_;
};

TEST_F(MainWindowClockTest, AClockAndATemperatureAreaGoOutAsTheUserChoseThem) {
  pty_.LinkAsCom(folder_, 1);
  TFrm_Main& w = OpenAt(ClockScreen(2));
  // Ok is queued in advance for the question that the add command asks.
  prompter_.Answer(MsgAnswer::Ok);
  w.RunAreaCommand(AreaCommand::AddClock);
  ASSERT_EQ(doc.Screen(0).HasClock(), 1);
  Choose(w.TimeBand->Comb_DateTime, QStringLiteral("00:00"));
  // Clock only (area mode 1, no temperature), "00:00" left, red.
  const Bytes clockFrame{0x01, 0xC2, 0x0B, 0x01, 0x14, 0x01, 0x00, 0x30,
                         0x07, 0x09, 0x01, 0x03, 0x07, 0x26, 0xAA};
  EXPECT_EQ(ReadFile("SetTime1"), clockFrame);
  EXPECT_TRUE(w.Changes().Is(0, ChangedArea::Clock));
  // The band shows 09:07 from the virtual clock.
  EXPECT_EQ(Heard(w.WorkArea->TimeStrip()), "09:07");

  // A new area changes the layout, so the main area goes out again first;
  // here it has.
  doc.ScreenTable[0].SetMainAreaSent(1);
  Bytes got;
  EXPECT_EQ(SendToCard(w.N6, clockFrame.size(), &got), "向1-屏1发送时钟数据成功！");
  EXPECT_EQ(got, clockFrame);

  prompter_.Answer(MsgAnswer::Ok);
  w.RunAreaCommand(AreaCommand::AddTemperature);
  ASSERT_EQ(doc.Screen(0).HasTemperature(), 1);
  // The 500 ms tick keeps both files at the time of the refresh.
  clock_.Advance(60s);
  w.Timer3Timer();
  const Bytes temperatureFrame{0x01, 0xC2, 0x00, 0x01, 0x01, 0x31, 0xAA};
  EXPECT_EQ(ReadFile("Temperature1"), temperatureFrame);
  EXPECT_EQ(ReadFile("SetTime1")[8], 0x08) << "the minute moved on";
  EXPECT_EQ(Heard(w.WorkArea->TimeStrip()), "09:08 温度:00℃");

  doc.ScreenTable[0].SetMainAreaSent(1);
  // For model 2, the combined send is built from both files; the optional result is empty if the
  // pair cannot be combined.
  const auto both = ClockTemperatureFrame(2, ReadFile("SetTime1"), temperatureFrame);
  ASSERT_TRUE(both);
  EXPECT_EQ(SendToCard(w.N_Temperature, both->size(), &got), "向1-屏1发送时钟温度数据成功！");
  EXPECT_EQ(got, *both);
}

TEST_F(MainWindowClockTest, AFolderThatCannotBeWrittenIsToldOncePerRunOfFailures) {
  TScreenRecord r = ClockScreen(2);
  r.SetHasClock(1);
  TFrm_Main& w = OpenAt(r);
  const std::size_t before = prompter_.Messages().size();
  // A folder in the file's place: every rewrite of SetTime1 fails.
  std::filesystem::remove(Dir() / "SetTime1");
  std::filesystem::create_directory(Dir() / "SetTime1");
  // Four failing ticks give one message. One good tick ends the run, so the next two failures give
  // exactly one more.
  for (int i = 0; i < 4; ++i) w.Timer3Timer();
  EXPECT_EQ(prompter_.Messages().size(), before + 1);
  std::filesystem::remove(Dir() / "SetTime1");
  w.Timer3Timer();
  EXPECT_TRUE(FileExists("SetTime1"));
  std::filesystem::remove(Dir() / "SetTime1");
  std::filesystem::create_directory(Dir() / "SetTime1");
  w.Timer3Timer();
  w.Timer3Timer();
  EXPECT_EQ(prompter_.Messages().size(), before + 2) << "a new run of failures is told again";
}

TEST_F(MainWindowClockTest, AddingAClockOnModel4ShowsTheTimeOfDay) {
  TFrm_Main& w = OpenAt(ClockScreen(4));
  prompter_.Answer(MsgAnswer::Ok);
  w.RunAreaCommand(AreaCommand::AddClock);
  EXPECT_TRUE(w.TimeBand->Chk_Time->isChecked());
  EXPECT_TRUE(w.TimeBand->Comb_Time->isEnabled());
  const Bytes f = ReadFile("SetTime1");
  ASSERT_GT(f.size(), 8u);
  EXPECT_EQ(f[7], 1) << "the time part in its first format";
  EXPECT_EQ(f[3], 0xFF) << "no date";
}

TEST_F(MainWindowClockTest, TimeAreasAreStoredWhereTheirLabelsStandAndComeBack) {
  TScreenRecord r = ClockScreen(2);
  // A 64-pixel height leaves room for the label at y = 8.
  r.SetHeight(64);
  r.SetMainHeight(64);
  TFrm_Main& w = OpenAt(r);
  TimeAreaRequest q;
  q.screenNumber = 1;
  q.areaIndex = 2;
  q.countTime = true;
  q.unit = CountUnit::Day;
  q.colourItem = 1;  // green
  q.x = 16;
  q.y = 8;
  // The moment is ten days after the virtual clock, so the count-down in days reads 10天.
  q.moment = LocalDateTime::Of(2026, 3, 11, 9, 7, 30);
  ASSERT_TRUE(w.AddTimeArea(q, {}));
  Bytes f = ReadFile("SignTime1");
  // 72 bytes is the size of a file holding this one area; the area's fields start at offset 31.
  ASSERT_EQ(f.size(), 72u);
  TTimeLabel* label = w.TimeAreas->Label(2);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(Heard(label), "10天");
  EXPECT_EQ(label->pos(), QPoint(TimeLabelPos(16), TimeLabelPos(8)));
  EXPECT_EQ(GetI32LE(f, 31 + 12), 16) << "X as the label stands";
  EXPECT_EQ(f[31 + 8], 2) << "count-down";

  // Dragged 5 pixels right: 21 from the image's edge snaps up to 24.
  const QRect image = w.WorkArea->ScreenImage()->geometry();
  ASSERT_GT(image.width(), 64);
  auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, label->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &e);
  };
  // Press, move 5 pixels and release: 16 + 5 = 21, which snaps to 24 in both the file and the
  // label's position.
  mouse(QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {7, 2}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {7, 2}, Qt::NoButton);
  f = ReadFile("SignTime1");
  EXPECT_EQ(GetI32LE(f, 31 + 12), 24);
  EXPECT_EQ(label->x(), TimeLabelPos(24));

  // The time page shown again: the same area, the same place.
  w.LoadSignTime(1, 1);
  TTimeLabel* back = w.TimeAreas->Label(2);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->pos(), QPoint(TimeLabelPos(24), TimeLabelPos(8)));
  EXPECT_EQ(Heard(back), "10天");
  EXPECT_EQ(w.TimeAreas->TimeAreaCount(), 1);
  EXPECT_EQ(ReadFile("SignTime1"), f) << "loading writes nothing";
}

TEST_F(MainWindowClockTest, ACountTimeSendWithoutItsFileSaysSo) {
  TFrm_Main& w = OpenAt(ClockScreen(2));
  // With no file, the send names the missing SignTime1. A header that claims three areas but holds
  // none is refused, and no transfer starts.
  w.N27->trigger();
  ASSERT_FALSE(prompter_.Messages().empty());
  EXPECT_EQ(prompter_.Messages().back().text, "找不到文件SignTime1");
  WriteFile("SignTime1", Bytes{1, 0xC7, 3, 0});  // claims three areas it does not hold
  w.N27->trigger();
  EXPECT_EQ(prompter_.Messages().back().text, "SignTime1内容有误，未发送！");
  EXPECT_FALSE(w.Link()->Coordinator().IsTransferRunning());
}

}  // namespace
