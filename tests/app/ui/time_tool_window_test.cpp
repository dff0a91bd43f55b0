// The clock and count-time tool window over the main window: it opens with
// the time page and closes with any other page, its edits land in the slots
// and in SignTime<N>, and its glyph download reaches a model-4 card on
// 127.0.0.1.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTimeEdit>
#include <QTreeWidget>

#include "app/ui/main_area_panel.h"
#include "app/ui/tfrm_time.h"
#include "editor/time_areas.h"
#include "editor/ui/page_canvas_widget.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/time_area_labels.h"
#include "editor/ui/time_label.h"
#include "link/command_frame.h"
#include "main_window_fixture.h"
#include "platform/gbk.h"
#include "platform/render/qt_text.h"
#include "support/ui/heard.h"
#include "support/ui/process_until.h"
#include "support/ui/user_input.h"
#include "tests/sim/tcp_card.h"
#include "tools/render/glyph_render.h"

namespace {

using namespace std::chrono_literals;

TScreenRecord TimeScreen(int model, std::uint8_t commType, int colourMode) {
  TScreenRecord r = NamedScreen("屏1", model);
  r.SetWidth(64);
  r.SetMainWidth(64);
  r.SetHeight(32);
  r.SetMainHeight(32);
  r.SetColourMode(colourMode);
  r.SetCommType(commType);
  r.SetComPort(1);
  r.SetHasMainArea(1);
  r.SetTimePage(2);
  return r;
}

class TimeToolWindowTest : public MainWindowTest {
 protected:
  // Screen 1 (64 x 32) with two pages, page 2 its time page.
  TFrm_Main& OpenWith(const TScreenRecord& r, int screens = 1) {
    WriteSysSetup(std::vector<TScreenRecord>(static_cast<std::size_t>(screens), r), 0);
    const std::size_t plane = static_cast<std::size_t>(r.MainWidth() * r.MainHeight() / 8);
    Bytes f;
    f.reserve(5 + 8 + 4 * plane + 1);
    f.assign({1, MainAreaCommand(r.Model()), 0, 2, 2});
    for (int p = 0; p < 2; ++p) f.insert(f.end(), {1, static_cast<std::uint8_t>(p == 1 ? 1 : 0), 3, 5});
    f.insert(f.end(), 2 * plane * (r.ColourMode() == 1 ? 1 : 2), 0x55);
    f.push_back(0xAA);
    WriteFile("Ping1.imf", f);
    WriteFile("ping1.lis", std::string("D:\\a.rtf\r\n\tPage1\r\n\tTimePage2\r\n"));
    TFrm_Main& w = Open();
    clock_.SetLocalNow(LocalDateTime::Of(2026, 3, 1, 9, 7, 30));  // a Sunday
    w.SetClock(clock_);
    Click(ScreenNode(0)->child(0));
    return w;
  }
  void SelectPage(TFrm_Main& w, int k) {
    w.TrVew_File->setCurrentItem(w.TrVew_File->topLevelItem(0)->child(k - 1));
  }
  TFrm_Time& OpenTool(TFrm_Main& w) {
    SelectPage(w, 2);
    EXPECT_TRUE(w.Frm_Time);
    return *w.Frm_Time;
  }
  void SetTarget(TFrm_Time& t, const LocalDateTime& at) {
    t.DateTime_Rockon->setDate(QDate(at.year, at.month, at.day));
    t.DateTime_Rockon2->setTime(QTime(at.hour, at.minute, at.second));
  }
  int StoredCount() const { return ReadFile("SignTime1").at(2); }

  VirtualClock clock_;
};

TEST_F(TimeToolWindowTest, TheTimePageOpensTheWindowWhereACountTimeAreaIsAdded) {
  TFrm_Main& w = OpenWith(TimeScreen(2, kCommRS232, 2));
  SelectPage(w, 1);
  EXPECT_FALSE(w.Frm_Time) << "an ordinary page has no tool window";
  TFrm_Time& t = OpenTool(w);
  EXPECT_TRUE(t.isVisible());
  EXPECT_EQ(ToUtf8(t.windowTitle()), "时钟计时设置");
  EXPECT_TRUE(t.edt_IPDelay->isHidden()) << "the delay is for model-4 network screens";
  // Every control is heard by its caption.
  for (QWidget* c : t.findChildren<QWidget*>()) {
    if (qobject_cast<QCheckBox*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractSpinBox*>(c) ||
        qobject_cast<QAbstractButton*>(c)) {
      EXPECT_FALSE(Heard(c).empty()) << ToUtf8(c->objectName());
    }
  }
  EXPECT_EQ(Heard(t.BitBtn_Rockon), "添加");
  // The colour items draw their swatch: "绿" a green one.
  ASSERT_EQ(t.Comb_RockonColor->count(), 3);
  QImage item(80, 16, QImage::Format_RGB32);
  {
    QPainter p(&item);
    QStyleOptionViewItem o;
    o.rect = item.rect();
    o.palette = t.Comb_RockonColor->palette();
    t.Comb_RockonColor->itemDelegate()->paint(&p, o, t.Comb_RockonColor->model()->index(1, 0));
  }
  EXPECT_EQ(item.pixelColor(20, 8), QColor(0x00FF00));
  EXPECT_EQ(Heard(t.DateTime_Rockon), "目标日期");

  // Ten days ahead, counted in days, green, at 16, 8.
  SetTarget(t, LocalDateTime::Of(2026, 3, 11, 9, 7, 30));
  t.Radio_Day->click();
  t.Comb_RockonColor->setCurrentIndex(1);
  t.SpEdt_X2->setValue(16);
  t.SpEdt_Y2->setValue(8);
  t.BitBtn_Rockon->click();
  TTimeLabel* label = w.TimeAreas->Label(1);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(Heard(label), "10天");
  Bytes f = ReadFile("SignTime1");
  ASSERT_EQ(f.size(), 72u);
  EXPECT_EQ(f[2], 1);
  EXPECT_EQ(f[31 + 8], 2) << "count-down";
  EXPECT_EQ(GetI32LE(f, 31 + 12), 16);
  EXPECT_EQ(GetI32LE(f, 31 + 20), 2) << "green";
  EXPECT_EQ(f[31 + kDayFormat], 1);

  // A unit change is what the card counts in, not only what the label says.
  t.Radio_Week->click();
  EXPECT_EQ(Heard(label), "1周");
  f = ReadFile("SignTime1");
  EXPECT_EQ(f[31 + kDayFormat], 0);
  EXPECT_EQ(f[31 + kWeekFormat], 1);

  // Another page: the window closes and the labels go; the area stays stored.
  SelectPage(w, 1);
  QApplication::processEvents();
  EXPECT_FALSE(w.Frm_Time);
  EXPECT_EQ(w.TimeAreas->Label(1), nullptr);
  TFrm_Time& again = OpenTool(w);
  ASSERT_NE(w.TimeAreas->Label(1), nullptr);
  EXPECT_EQ(Heard(w.TimeAreas->Label(1)), "1周");
  EXPECT_TRUE(again.Radio_Hour->isChecked()) << "a new window starts from its defaults";
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(TimeToolWindowTest, CaptionAndModeCountWholeUnitsEitherWay) {
  TFrm_Main& w = OpenWith(TimeScreen(2, kCommRS232, 2));
  TFrm_Time& t = OpenTool(w);
  // One and a half days ahead in days: 1 天, counting down.
  SetTarget(t, LocalDateTime::Of(2026, 3, 2, 21, 7, 30));
  t.Radio_Day->click();
  t.BitBtn_Rockon->click();
  EXPECT_EQ(Heard(w.TimeAreas->Label(1)), "1天");
  EXPECT_EQ(w.TimeAreas->Slots()[1].Mode(), 2);
  // The target moved two and a half hours into the past, in hours: 2 小时, up.
  t.Radio_Hour->click();
  SetTarget(t, LocalDateTime::Of(2026, 3, 1, 6, 37, 30));
  EXPECT_EQ(Heard(w.TimeAreas->Label(1)), "2小时");
  const Bytes f = ReadFile("SignTime1");
  EXPECT_EQ(f[31 + 8], 1) << "counting up";
  // 2026-03-01 06:37:30, a Sunday: BCD fields, weekday 7, century 20.
  EXPECT_EQ(Bytes(f.begin() + 31 + 31, f.begin() + 31 + 39),
            (Bytes{0x30, 0x37, 0x06, 0x01, 0x03, 0x07, 0x26, 20}));
}

TEST_F(TimeToolWindowTest, EightAreasAtMostAndARemovalRecounts) {
  TFrm_Main& w = OpenWith(TimeScreen(2, kCommRS232, 2));
  TFrm_Time& t = OpenTool(w);
  // A count-time area in a slot that once held something starts from zeros.
  for (int i = 0; i < 8; ++i) t.BitBtn_Rockon->click();
  EXPECT_EQ(StoredCount(), 8);
  for (const auto& m : prompter_.Messages()) ADD_FAILURE() << m.title << ": " << m.text;
  prompter_.Clear();
  t.BitBtn_Rockon->click();
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].title, "提醒");
  EXPECT_EQ(prompter_.Messages()[0].text, "最多只能添加8段时钟计时区域！");
  EXPECT_EQ(StoredCount(), 8);
  // The date box is refused too, and left unchecked.
  t.CheckBox_Day->click();
  EXPECT_EQ(prompter_.Messages().size(), 2u);
  EXPECT_FALSE(t.CheckBox_Day->isChecked());
  EXPECT_EQ(StoredCount(), 8);

  // The selected count-time area goes; the file is rewritten from the slots.
  w.TimeAreas->SetCurrentTimeArea(3);
  t.BitBtn_DelRockon->click();
  EXPECT_EQ(w.TimeAreas->Label(3), nullptr);
  EXPECT_EQ(StoredCount(), 7);
  EXPECT_EQ(ReadFile("SignTime1").size(), 32u + 40u * 7u);
  t.BitBtn_Rockon->click();
  EXPECT_NE(w.TimeAreas->Label(3), nullptr) << "the freed slot is used again";
  EXPECT_EQ(StoredCount(), 8);
}

TEST_F(TimeToolWindowTest, TheDateBoxCheckedTwiceMakesOneAreaAndUncheckingRemovesIt) {
  TFrm_Main& w = OpenWith(TimeScreen(2, kCommRS232, 1));
  TFrm_Time& t = OpenTool(w);
  EXPECT_EQ(t.Comb_TimeColor->count(), 1) << "a single-colour screen offers red only";
  EXPECT_EQ(ToUtf8(t.ComboBox_Day->itemText(0)), "2026年03月01日");
  t.CheckBox_Day->click();
  ASSERT_NE(w.TimeAreas->Label(1), nullptr);
  EXPECT_EQ(Heard(w.TimeAreas->Label(1)), "2026年03月01日");
  // Checked again, as showing the area's settings does: still one area.
  t.CheckBox_Day->setChecked(true);
  t.CheckBoxClick(ClockPart::Day);
  EXPECT_EQ(w.TimeAreas->TimeAreaCount(), 1);
  EXPECT_EQ(w.TimeAreas->Label(2), nullptr);
  const Bytes f = ReadFile("SignTime1");
  EXPECT_EQ(f[2], 1);
  EXPECT_EQ(f[31 + kYearFormat], 0x11);

  // The time style "09:07" in a second area: hour and minute 0x21, no seconds.
  t.CheckBox_Hour->click();
  t.ComboBox_Hour->setCurrentIndex(3);
  emit t.ComboBox_Hour->activated(3);
  EXPECT_EQ(Heard(w.TimeAreas->Label(2)), "09:07");
  const TTimeAreaRecord& hour = w.TimeAreas->Slots()[2];
  EXPECT_EQ(hour.Format(kHourFormat), 0x21);
  EXPECT_EQ(hour.Format(kSecondFormat), 0);

  // The arrows move X by 8 within its range; the area follows the editor.
  t.SpEdt_X->setValue(0);
  t.SpEdt_X->stepDown();
  EXPECT_EQ(t.SpEdt_X->value(), 0);
  t.SpEdt_X->stepUp();
  EXPECT_EQ(t.SpEdt_X->value(), 8);
  EXPECT_EQ(GetI32LE(ReadFile("SignTime1"), 31 + 40 + 12), 8) << "the time area, slot 2, moved";
  // ... and Y by 1.
  t.SpEdt_Y->setValue(0);
  t.SpEdt_Y->stepUp();
  EXPECT_EQ(GetI32LE(ReadFile("SignTime1"), 31 + 40 + 16), 1);

  // Unchecking the date box twice: the date area goes once, the count never
  // runs below what the slots hold.
  t.CheckBox_Day->click();
  t.CheckBox_Day->setChecked(false);
  t.CheckBoxClick(ClockPart::Day);
  EXPECT_EQ(w.TimeAreas->Label(1), nullptr);
  EXPECT_EQ(StoredCount(), 1);
  EXPECT_NE(w.TimeAreas->Label(2), nullptr);

  // Loaded again a day later: the clock reads the present in its style.
  SelectPage(w, 1);
  clock_.SetLocalNow(LocalDateTime::Of(2026, 3, 2, 10, 11, 12));
  OpenTool(w);
  ASSERT_NE(w.TimeAreas->Label(2), nullptr);
  EXPECT_EQ(Heard(w.TimeAreas->Label(2)), "10:11");
}

TEST_F(TimeToolWindowTest, AGlyphDownloadReachesAModel4CardAndNamesItsFont) {
  const Bytes cells = BuildGlyphCells(QStringLiteral("宋体"), 12);
  ASSERT_EQ(cells.size(), 1348u);
  TcpCard card(Model4CardScript(6 + 3 + cells.size(), LoopbackAddressReply()));
  TScreenRecord r = TimeScreen(4, kCommNetwork, 2);
  r.SetIPAddress("127.0.0.1");
  r.SetPort(card.Port());
  TFrm_Main& w = OpenWith(r);
  TFrm_Time& t = OpenTool(w);
  EXPECT_FALSE(t.edt_IPDelay->isHidden());
  EXPECT_EQ(ToUtf8(t.Comb_Font->currentText()), "宋体") << "the stored name, not its substitute's";
  t.edt_IPDelay->setCurrentText(QStringLiteral("0"));
  t.Button1->click();
  ASSERT_TRUE(ProcessUntil([&] { return ToUtf8(w.StatusText(2)) == "向1-屏1发送字模数据成功。"; }))
      << ToUtf8(w.StatusText(2));
  Bytes expected{1, 1, 0xD5, 0x2A, 0x08, 0x10, 1, 0xD5, 0x2A};
  expected.insert(expected.end(), cells.begin(), cells.end());
  EXPECT_EQ(card.Received(), expected);
  EXPECT_EQ(ReadFile("Code-12"), cells);
  // No areas, and still the font block of the download.
  const Bytes f = ReadFile("SignTime1");
  ASSERT_EQ(f.size(), 32u);
  EXPECT_EQ(f[2], 0);
  const std::string name = Utf8ToGbk("宋体");
  EXPECT_EQ(f[3], name.size());
  EXPECT_EQ(std::string(f.begin() + 4, f.begin() + 4 + 4), name);
  EXPECT_EQ(GetI32LE(f, 27), 12);
  EXPECT_EQ(f[31], 0xAA);
}

}  // namespace

namespace {

// The window opens docked beside the screen view, which keeps its size; the
// float button floats it off and docks it back with all it holds, and
// another page closes it floating as docked. A screen reader hears a window
// either way.
TEST_F(TimeToolWindowTest, DockedOrFloatingTheWindowKeepsItsStateAndClosesWithThePage) {
  TFrm_Main& w = OpenWith(TimeScreen(2, kCommRS232, 2));
  QWidget* view = w.centralWidget();
  const QSize viewSize = view->size();
  TFrm_Time& t = OpenTool(w);
  QApplication::processEvents();
  auto role = [](QWidget* x) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(x);
    return i ? i->role() : QAccessible::NoRole;
  };
  auto* floatButton = t.findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"));
  ASSERT_NE(floatButton, nullptr);
  auto docked = [&] {
    EXPECT_FALSE(t.isWindow());
    EXPECT_EQ(w.dockWidgetArea(&t), Qt::RightDockWidgetArea);
    EXPECT_GE(t.geometry().left(), view->geometry().right()) << "beside the screen view";
    EXPECT_GT(t.geometry().top(), w.menuBar()->geometry().bottom()) << "below the menu";
    EXPECT_EQ(view->size(), viewSize) << "the screen view keeps its designed size";
    EXPECT_EQ(role(&t), QAccessible::Window);
  };
  docked();

  SetTarget(t, LocalDateTime::Of(2026, 3, 11, 9, 7, 30));
  t.Radio_Day->click();
  t.BitBtn_Rockon->click();
  t.SpEdt_X2->setValue(8);
  t.PageControl1->setCurrentWidget(t.TabSheet2);
  auto kept = [&] {
    EXPECT_EQ(w.Frm_Time, &t) << "the same window, not a new one";
    EXPECT_TRUE(t.Radio_Day->isChecked());
    EXPECT_EQ(t.DateTime_Rockon->date(), QDate(2026, 3, 11));
    EXPECT_EQ(t.SpEdt_X2->value(), 8);
    EXPECT_EQ(t.PageControl1->currentWidget(), t.TabSheet2);
    ASSERT_NE(w.TimeAreas->Label(1), nullptr);
    EXPECT_EQ(Heard(w.TimeAreas->Label(1)), "10天");
  };

  floatButton->click();
  QApplication::processEvents();
  EXPECT_TRUE(t.isWindow());
  EXPECT_TRUE(t.isVisible());
  EXPECT_EQ(w.width(), kMainClientWidth) << "the window gives the width back";
  EXPECT_EQ(role(&t), QAccessible::Window);
  kept();

  floatButton->click();
  QApplication::processEvents();
  docked();
  kept();

  // Another page closes it while it floats; the window is as designed again.
  floatButton->click();
  QApplication::processEvents();
  ASSERT_TRUE(t.isWindow());
  SelectPage(w, 1);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(w.Frm_Time);
  EXPECT_TRUE(w.findChildren<TFrm_Time*>().empty());
  EXPECT_EQ(w.width(), kMainClientWidth);
  EXPECT_EQ(view->size(), viewSize);

  // Its own close button, docked, gives the width back too.
  TFrm_Time& again = OpenTool(w);
  QApplication::processEvents();
  EXPECT_FALSE(again.isWindow());
  EXPECT_GT(w.width(), kMainClientWidth);
  again.findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"))->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(w.Frm_Time);
  EXPECT_EQ(w.width(), kMainClientWidth);
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(TimeToolWindowTest, AnotherScreenClosesTheWindow) {
  TFrm_Main& w = OpenWith(TimeScreen(2, kCommRS232, 2), 2);
  OpenTool(w).BitBtn_Rockon->click();
  ASSERT_NE(w.TimeAreas->Label(1), nullptr);
  Click(ScreenNode(1));
  QApplication::processEvents();
  EXPECT_FALSE(w.Frm_Time) << "the window edits the screen it was opened for";
  EXPECT_EQ(w.TimeAreas->Label(1), nullptr);
}

void PressKeyOn(QWidget* w, Qt::Key key, int times = 1) {
  for (int i = 0; i < times; ++i) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
}

// A place beyond the editors' range, as a file from another size of sign
// holds it: showing it holds the editors, not the file.
TEST_F(TimeToolWindowTest, ShowingAPlaceBeyondTheRangeWritesNothing) {
  TScreenRecord r = TimeScreen(2, kCommRS232, 2);
  r.SetWidth(128);
  r.SetMainWidth(128);
  TFrm_Main& w = OpenWith(r);
  TFrm_Time& t = OpenTool(w);
  SetTarget(t, LocalDateTime::Of(2026, 3, 2, 21, 7, 30));
  t.Radio_Hour->click();
  t.BitBtn_Rockon->click();
  ASSERT_EQ(Heard(w.TimeAreas->Label(1)), "36小时");
  SelectPage(w, 1);
  Bytes file = ReadFile("SignTime1");
  PutI32LE(file, 31 + 12, 128);  // X beyond 80, the most a 48-wide label has
  WriteFile("SignTime1", file);

  TFrm_Time& again = OpenTool(w);
  ASSERT_TRUE(w.TimeAreas->Label(1));
  again.ShowTimeAreaSettings(1);
  EXPECT_EQ(again.SpEdt_X2->value(), 80);
  EXPECT_EQ(ReadFile("SignTime1"), file) << "a look writes nothing";
  PressKeyOn(again.SpEdt_X2, Qt::Key_Down);
  EXPECT_EQ(GetI32LE(ReadFile("SignTime1"), 31 + 12), 72) << "the user's step stores what the editor shows";
}

TEST_F(TimeToolWindowTest, ThePlaceEditorsKeepTheAreaOnTheSign) {
  // "36小时" on a 128 x 32 sign: 48 x 16 at size 12, 96 x 32 at size 24.
  struct Row {
    const char* size;
    int maxX, maxY;
  };
  for (const Row row : {Row{"12", 80, 16}, Row{"24", 32, 0}}) {
    SCOPED_TRACE(row.size);
    TScreenRecord r = TimeScreen(2, kCommRS232, 2);
    r.SetWidth(128);
    r.SetMainWidth(128);
    TFrm_Main& w = OpenWith(r);
    TFrm_Time& t = OpenTool(w);
    ASSERT_TRUE(Choose(t.Comb_FontSize, QString::fromLatin1(row.size)));
    SetTarget(t, LocalDateTime::Of(2026, 3, 2, 21, 7, 30));
    t.Radio_Hour->click();
    t.SpEdt_X2->setValue(128);  // typed before the area exists: off the sign
    t.SpEdt_Y2->setValue(30);
    t.BitBtn_Rockon->click();
    ASSERT_EQ(Heard(w.TimeAreas->Label(1)), "36小时");
    EXPECT_EQ(t.SpEdt_X2->maximum(), row.maxX);
    EXPECT_EQ(t.SpEdt_Y2->maximum(), row.maxY);
    auto stored = [&] {
      const Bytes f = ReadFile("SignTime1");
      return std::pair(GetI32LE(f, 31 + 12), GetI32LE(f, 31 + 16));
    };
    EXPECT_EQ(stored(), std::pair(row.maxX, row.maxY)) << "held to the sign when added";

    // Arrowed past each edge: the edge is what is stored.
    PressKeyOn(t.SpEdt_X2, Qt::Key_Down, 30);
    PressKeyOn(t.SpEdt_Y2, Qt::Key_Down, 40);
    EXPECT_EQ(stored(), std::pair(0, 0));
    PressKeyOn(t.SpEdt_X2, Qt::Key_Up, 30);
    PressKeyOn(t.SpEdt_Y2, Qt::Key_Up, 40);
    EXPECT_EQ(stored(), std::pair(row.maxX, row.maxY));
    EXPECT_EQ(w.TimeAreas->Label(1)->pos(), QPoint(row.maxX + 3, row.maxY + 3));
    window_.reset();
    folder_.Erase("SignTime1");
    EXPECT_TRUE(prompter_.Messages().empty());
  }
}

TEST_F(TimeToolWindowTest, ALargerFontMovesTheLimitsAndHoldsThePlace) {
  TScreenRecord r = TimeScreen(2, kCommRS232, 2);
  r.SetWidth(128);
  r.SetMainWidth(128);
  TFrm_Main& w = OpenWith(r);
  TFrm_Time& t = OpenTool(w);
  SetTarget(t, LocalDateTime::Of(2026, 3, 2, 21, 7, 30));
  t.BitBtn_Rockon->click();
  t.SpEdt_X2->setValue(80);
  t.SpEdt_Y2->setValue(16);
  ASSERT_EQ(GetI32LE(ReadFile("SignTime1"), 31 + 12), 80);
  // Twice the size: the label no longer fits where it was.
  ASSERT_TRUE(Choose(t.Comb_FontSize, QStringLiteral("24")));
  EXPECT_EQ(w.TimeAreas->Label(1)->size(), QSize(96, 32));
  EXPECT_EQ(t.SpEdt_X2->maximum(), 32);
  EXPECT_EQ(t.SpEdt_Y2->maximum(), 0);
  EXPECT_EQ(t.SpEdt_X2->value(), 32);
  const Bytes f = ReadFile("SignTime1");
  EXPECT_EQ(GetI32LE(f, 31 + 12), 32);
  EXPECT_EQ(GetI32LE(f, 31 + 16), 0);
  EXPECT_EQ(GetI32LE(f, 27), 24) << "the file names the font the labels are drawn in";
  EXPECT_EQ(w.TimeAreas->Label(1)->pos(), QPoint(35, 3));
}

TEST_F(TimeToolWindowTest, EachVisitStartsFromTheDefaultFont) {
  // Screen 1 stores size 24; screen 2 has no SignTime2.
  TFrm_Main& w = OpenWith(TimeScreen(2, kCommRS232, 2), 2);
  WriteFile("Ping2.imf", ReadFile("Ping1.imf"));
  WriteFile("ping2.lis", ReadFile("ping1.lis"));
  TFrm_Time& first = OpenTool(w);
  ASSERT_TRUE(Choose(first.Comb_FontSize, QStringLiteral("24")));
  first.BitBtn_Rockon->click();
  ASSERT_EQ(GetI32LE(ReadFile("SignTime1"), 27), 24);
  SelectPage(w, 1);
  EXPECT_EQ(ToUtf8(OpenTool(w).Comb_FontSize->currentText()), "24") << "screen 1's own file";

  Click(ScreenNode(1)->child(0));
  QApplication::processEvents();
  TFrm_Time& second = OpenTool(w);
  EXPECT_EQ(ToUtf8(second.Comb_FontSize->currentText()), "12");
  EXPECT_EQ(ToUtf8(second.Comb_Font->currentText()), "宋体");
  second.BitBtn_Rockon->click();
  const Bytes f = ReadFile("SignTime2");
  EXPECT_EQ(GetI32LE(f, 27), 12);
  EXPECT_EQ(w.TimeAreas->Label(1)->height(), 16);

  // A size chosen on a screen without areas is not kept past the visit.
  SelectPage(w, 1);
  folder_.Erase("SignTime2");
  ASSERT_TRUE(Choose(OpenTool(w).Comb_FontSize, QStringLiteral("48")));
  SelectPage(w, 1);
  QApplication::processEvents();
  EXPECT_EQ(ToUtf8(OpenTool(w).Comb_FontSize->currentText()), "12");
}

}  // namespace

namespace {

void TypeDigits(QWidget* w, const QString& digits) {
  for (QChar c : digits) {
    const auto key = static_cast<Qt::Key>(Qt::Key_0 + (c.unicode() - '0'));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

void ClickAt(QWidget* w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Clicks `edit` on its character `at`, as a user puts the cursor there.
void ClickOnCharacter(QDateTimeEdit* edit, int at) {
  QLineEdit* line = edit->findChild<QLineEdit*>();
  int x = 0;
  while (x < line->width() && line->cursorPositionAt(QPoint(x, line->height() / 2)) < at) ++x;
  edit->setFocus(Qt::MouseFocusReason);
  ClickAt(line, QPoint(x + 1, line->height() / 2));
}

TEST_F(TimeToolWindowTest, DigitsTypedIntoAClickedSectionReachIt) {
  TFrm_Main& w = OpenWith(TimeScreen(2, kCommRS232, 2));
  TFrm_Time& t = OpenTool(w);
  t.BitBtn_Rockon->click();
  QApplication::setActiveWindow(&t);
  struct Row {
    QDateTimeEdit* edit;
    int at;
    const char* digits;
    const char* shown;
  };
  const Row rows[] = {
      {t.DateTime_Rockon, 0, "2030", "2030-03-01"},  // the first section, from its first character
      {t.DateTime_Rockon, 2, "2031", "2031-03-01"},  // ... and from inside it
      {t.DateTime_Rockon, 6, "07", "2031-07-01"},   {t.DateTime_Rockon2, 0, "11", "11:07:30"},
      {t.DateTime_Rockon2, 4, "45", "11:45:30"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    ClickOnCharacter(row.edit, row.at);
    TypeDigits(row.edit, QString::fromLatin1(row.digits));
    EXPECT_EQ(ToUtf8(row.edit->text()), row.shown);
  }
  // The area's target followed: 2031-07-01 11:45:30, a Tuesday.
  const Bytes f = ReadFile("SignTime1");
  EXPECT_EQ(Bytes(f.begin() + 31 + 31, f.begin() + 31 + 39),
            (Bytes{0x30, 0x45, 0x11, 0x01, 0x07, 0x02, 0x31, 20}));
}

}  // namespace

namespace {

// Escape closes the window from any control in it, docked or floating, as
// its close button does: the labels stay until another page is chosen. An
// open list takes Escape for itself.
TEST_F(TimeToolWindowTest, EscapeClosesTheWindowDockedOrFloating) {
  TFrm_Main& w = OpenWith(TimeScreen(2, kCommRS232, 2));
  QPointer<TFrm_Time> t = &OpenTool(w);
  t->BitBtn_Rockon->click();
  QApplication::processEvents();
  Activate(&w);
  ASSERT_TRUE(TabTo(t->Comb_RockonColor));
  PressKey(Qt::Key_F4);
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  PressKey(Qt::Key_Escape);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  ASSERT_EQ(w.Frm_Time, t) << "the list closed, not the window";
  ASSERT_TRUE(TabTo(t->SpEdt_X2));
  PressKey(Qt::Key_Escape);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(t);
  EXPECT_FALSE(w.Frm_Time);
  EXPECT_EQ(w.width(), kMainClientWidth);
  EXPECT_NE(w.TimeAreas->Label(1), nullptr);
  SelectPage(w, 1);
  EXPECT_EQ(w.TimeAreas->Label(1), nullptr) << "another page frees the labels";

  t = &OpenTool(w);
  t->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"))->click();
  QApplication::processEvents();
  ASSERT_TRUE(t->isWindow());
  Activate(t);
  ASSERT_TRUE(TabTo(t->SpEdt_Y));
  PressKey(Qt::Key_Escape);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(t);
  EXPECT_FALSE(w.Frm_Time);
  EXPECT_TRUE(w.findChildren<TFrm_Time*>().empty());
  SelectPage(w, 1);
  EXPECT_FALSE(w.Frm_Time);
  EXPECT_TRUE(prompter_.Messages().empty());
}

// A colour list is white with black text from the moment its list opens
// until the focus leaves it, black with aqua text otherwise.
TEST_F(TimeToolWindowTest, AColourListTurnsWhileOpenUntilTheFocusLeaves) {
  TFrm_Main& w = OpenWith(TimeScreen(2, kCommRS232, 2));
  TFrm_Time& t = OpenTool(w);
  // The colour most of the box is painted in.
  auto shade = [](QWidget* c) {
    const QImage i = c->grab().toImage();
    int white = 0, black = 0;
    for (int y = 0; y < i.height(); ++y)
      for (int x = 0; x < i.width(); ++x) {
        const QRgb p = i.pixel(x, y) & 0xFFFFFF;
        white += p == 0xFFFFFF;
        black += p == 0;
      }
    return white > black ? QColor(Qt::white) : QColor(Qt::black);
  };
  Activate(&w);
  for (const auto& [tab, list] :
       {std::pair{t.TabSheet1, t.Comb_TimeColor}, std::pair{t.TabSheet2, t.Comb_RockonColor}}) {
    SCOPED_TRACE(ToUtf8(list->objectName()));
    t.PageControl1->setCurrentWidget(tab);
    ASSERT_TRUE(TabTo(list));
    EXPECT_EQ(shade(list), QColor(Qt::black));
    EXPECT_EQ(list->palette().color(QPalette::ButtonText), QColor(0x00FFFF));
    PressKey(Qt::Key_F4);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(shade(list), QColor(Qt::white));
    EXPECT_EQ(list->palette().color(QPalette::ButtonText), QColor(Qt::black));
    EXPECT_EQ(list->view()->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(list->view()->palette().color(QPalette::Text), QColor(Qt::black));
    PressKey(Qt::Key_Escape);
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(shade(list), QColor(Qt::white)) << "closed, the box still has the focus";
    PressKey(Qt::Key_Tab);
    ASSERT_FALSE(list->hasFocus());
    EXPECT_EQ(shade(list), QColor(Qt::black));
    EXPECT_EQ(list->palette().color(QPalette::ButtonText), QColor(0x00FFFF));
  }
}

// The page list's popup and the page image's open on the Menu key and
// Shift+F10 as on the right button; arrows and Enter choose in them.
TEST_F(TimeToolWindowTest, ThePageListAndPageImagePopupsOpenByKeys) {
  TFrm_Main& w = OpenWith(TimeScreen(2, kCommRS232, 2));
  Activate(&w);
  QMenu* files = w.MainPanel->PopupMenu_Tree;
  auto choose = [&](QMenu* menu, QAction* item) {
    for (int i = 0; i < 10 && menu->activeAction() != item; ++i) PressKey(Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), item);
    PressKey(Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
    Activate(&w);
  };
  auto toPage = [&](int k) {
    ASSERT_TRUE(TabTo(w.TrVew_File));
    QTreeWidgetItem* page = w.TrVew_File->topLevelItem(0)->child(k - 1);
    PressKey(Qt::Key_Home);
    for (int i = 0; i < 5 && w.TrVew_File->currentItem() != page; ++i) PressKey(Qt::Key_Down);
    ASSERT_EQ(w.TrVew_File->currentItem(), page);
  };
  toPage(2);
  PressKey(Qt::Key_Menu);
  ASSERT_TRUE(files->isVisible());
  EXPECT_EQ(QApplication::activePopupWidget(), files);
  choose(files, w.MainPanel->N29);
  EXPECT_EQ(doc.Screen(0).TimePage(), 0) << "the time page cancelled";
  toPage(1);
  PressKey(Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(files->isVisible());
  choose(files, w.MainPanel->N28);
  EXPECT_EQ(doc.Screen(0).TimePage(), 1) << "page 1 the time page now";

  PageCanvasWidget* image = w.WorkArea->ScreenImage();
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(TabTo(image));
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                       std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
    PressKey(key, modifiers);
    EXPECT_EQ(QApplication::activePopupWidget(), w.WorkArea->ImageMenu()) << key;
    PressKey(Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    Activate(&w);
  }
  for (const auto& m : prompter_.Messages()) ADD_FAILURE() << m.title << ": " << m.text;
}

}  // namespace
