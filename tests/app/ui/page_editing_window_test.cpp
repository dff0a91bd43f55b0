// The page image of the main window as a user works it: marking, moving and
// decorating a page, saving it into Ping<N>.imf, the effect editors and the
// effect preview from the tool bar, all read back as a screen reader or the
// file would show them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSpinBox>
#include <QToolBar>
#include <QTreeWidget>

#include "app/ui/main_area_panel.h"
#include "app/ui/screen_groups.h"
#include "editor/page_canvas.h"
#include "editor/page_codec.h"
#include "editor/page_file.h"
#include "editor/page_save.h"
#include "editor/render/subtitle_render.h"
#include "editor/subtitle.h"
#include "editor/ui/effect_preview_driver.h"
#include "editor/ui/page_canvas_widget.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/subtitle_panel.h"
#include "editor/ui/subtitle_preview_view.h"
#include "main_window_fixture.h"
#include "support/ui/process_until.h"
#include "support/ui/user_input.h"

namespace {

// A 32 × 16 main area with three pages; the image widget is asserted to be exactly this size.
constexpr int kW = 32, kH = 16, kPages = 3;

// Like the wiring tests' serial screen but two-colour, the kind for which the outline menu item is
// offered.
TScreenRecord TwoColourScreen() {
  TScreenRecord r = NamedScreen("屏1", 2);
  r.SetWidth(kW);
  r.SetMainWidth(kW);
  r.SetHeight(kH);
  r.SetMainHeight(kH);
  r.SetColourMode(2);
  r.SetCommType(kCommRS232);
  r.SetComPort(1);
  r.SetHasMainArea(1);
  return r;
}

// Page k holds a red square of side 4 at (4, 4) and a green pixel at (k, 0).
PagePixels StoredPage(int k) {
  PagePixels p(kW, kH);
  p.Fill({4, 4, 8, 8}, kLedRed);
  // The green pixel's column differs per page, so no two pages are alike.
  p.Set(k, 0, kLedGreen);
  return p;
}

// Encodes with the format the window derives from the same record, so expected bytes are built
// exactly as a save would write them.
Bytes Encoded(const TScreenRecord& r, const PagePixels& p) {
  const PageFormat f = MainPageFormat(r);
  Bytes b(PageSize(f));
  EncodePageData(f, p.View(), b);
  return b;
}

// A header with page count 3, three entries {3, 255, 5, 7} (byte 2 the run speed, byte 3 the show
// time, as the tests read them), the three encoded pages in order, and 0xAA.
Bytes PageFileOf(const TScreenRecord& r) {
  Bytes f;
  f.reserve(5 + 4 * kPages);
  f.assign({1, MainAreaCommand(2), 0, 2, kPages});
  for (int k = 1; k <= kPages; ++k) f.insert(f.end(), {3, 255, 5, 7});
  for (int k = 1; k <= kPages; ++k) {
    const Bytes page = Encoded(r, StoredPage(k));
    f.insert(f.end(), page.begin(), page.end());
  }
  f.push_back(0xAA);
  return f;
}

// Builds one left-button event at a widget-local point: press and move report the button held,
// release reports none, and only press and release name a button that changed.
void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
  // sendEvent delivers at once, so the canvas's state is current when this returns.
  QApplication::sendEvent(w, &e);
}

// The accessible name, or an empty string when the widget has no accessible interface.
QString Heard(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

class PageEditingWindowTest : public MainWindowTest {
 protected:
  // Writes the screen, its page file and a three-page list, opens the window, selects the first
  // child of the screen's node and shows page k, the file root's child k − 1.
  TFrm_Main& OpenOnPage(int k) {
    WriteSysSetup({screen}, 0);
    WriteFile("Ping1.imf", PageFileOf(screen));
    WriteFile("ping1.lis", std::string("D:\\a.rtf\r\n\tPage1\r\n\tPage2\r\n\tPage3\r\n"));
    TFrm_Main& w = Open();
    Click(ScreenNode(0)->child(0));
    w.TrVew_File->setCurrentItem(w.TrVew_File->topLevelItem(0)->child(k - 1));
    return w;
  }
  // The tool bar's widget for the preview action, the one a keyboard or screen-reader user
  // reaches.
  QWidget* PreviewButton() const { return window_->ToolBar1->widgetForAction(window_->TolBtn_Preview); }

  // Tests may change this before writing SysSetup, as the subtitle and wide-page tests do.
  TScreenRecord screen = TwoColourScreen();
};

TEST_F(PageEditingWindowTest, AnEditedPageIsSavedAsExactlyItsOwnBytes) {
  TFrm_Main& w = OpenOnPage(2);
  PageCanvasWidget* image = w.WorkArea->ScreenImage();
  // One widget pixel per page pixel, so the mouse points below are page coordinates.
  ASSERT_EQ(image->size(), QSize(kW, kH));
  EXPECT_EQ(Heard(image), QStringLiteral("页面图像"));
  ASSERT_EQ(w.Canvas().Page(), StoredPage(2));
  const Bytes before = ReadFile("Ping1.imf");

  // Mark (2, 2)–(10, 10), lift it, drag it 10 right and 2 down, outline it.
  Mouse(image, QEvent::MouseButtonPress, {2, 2});
  Mouse(image, QEvent::MouseMove, {10, 10});
  Mouse(image, QEvent::MouseButtonRelease, {10, 10});
  ASSERT_TRUE(w.Canvas().Floating());
  // The press at (5, 5) lands inside the floating selection, so dragging to (15, 7) moves it by
  // (10, 2): from (2, 2, 10, 10) to (12, 4, 20, 12).
  Mouse(image, QEvent::MouseButtonPress, {5, 5});
  Mouse(image, QEvent::MouseMove, {15, 7});
  Mouse(image, QEvent::MouseButtonRelease, {15, 7});
  EXPECT_EQ(w.Canvas().SelectionRect(), (PixelRect{12, 4, 20, 12}));
  EXPECT_EQ(Heard(w.StatusPanels[2]), QStringLiteral("12,4")) << "the selection's place is heard";
  // Builds the popup menu's state, which decides whether the outline item is enabled.
  w.PopupMenu2Popup();
  ASSERT_TRUE(w.N_Adumbration->isEnabled()) << "a two-colour screen offers the outline";
  w.N_Adumbration->trigger();
  EXPECT_TRUE(w.Changes().Is(0, ChangedArea::MainArea));

  w.TlBtn_Save->trigger();
  EXPECT_FALSE(w.Canvas().Modified());
  EXPECT_FALSE(w.Canvas().Floating()) << "saving pastes the selection";

  // The expected page is built apart from the window: lift (2, 2, 10, 10), leave black behind,
  // outline the lifted part in the default colour and paste it at (12, 4).
  PagePixels expected = StoredPage(2);
  PagePixels lifted = expected.Copy({2, 2, 10, 10});
  expected.Fill({2, 2, 10, 10}, kLedBlack);
  DrawOutline(lifted, 0, 0, lifted.Height(), lifted.Width(), PageCanvasModel::kDefaultOutlineColour);
  expected.Paste(lifted, 12, 4);
  // The expected file is the old one with only page 2's encoded bytes replaced at its offset among
  // three pages; header, entries and other pages must stay as they were.
  Bytes file = before;
  const Bytes page = Encoded(screen, expected);
  std::copy(page.begin(), page.end(),
            file.begin() + static_cast<long>(ImfPageOffset(kPages, page.size(), 2)));
  ASSERT_NE(file, before) << "the edits change the page";
  EXPECT_EQ(ReadFile("Ping1.imf"), file) << "page 2's bytes and nothing else";
  EXPECT_TRUE(prompter_.Messages().empty());

  // The saved page comes back as saved; no focus frame is in it.
  w.TrVew_File->setCurrentItem(w.TrVew_File->topLevelItem(0)->child(0));
  // Leaving page 2 and coming back reloads it from the file.
  w.TrVew_File->setCurrentItem(w.TrVew_File->topLevelItem(0)->child(1));
  EXPECT_EQ(w.Canvas().Page(), expected);
}

TEST_F(PageEditingWindowTest, PendingEditsAreAskedForAndCancelRestoresThePage) {
  TFrm_Main& w = OpenOnPage(1);
  const Bytes before = ReadFile("Ping1.imf");
  // After the select and float commands the canvas is modified and what it composes differs from
  // the stored page.
  w.N_SelectClick();
  w.N_Float->trigger();
  ASSERT_TRUE(w.Canvas().Modified());
  EXPECT_NE(w.Canvas().Composed(), StoredPage(1));
  // Esc pastes the selection wherever the focus is.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent to the window itself, not to the canvas.
  QApplication::sendEvent(&w, &esc);
  EXPECT_FALSE(w.Canvas().SelectionActive());

  // The next question is answered Cancel; leaving page 1 is what asks it.
  prompter_.Answer(MsgAnswer::Cancel);
  w.TrVew_File->setCurrentItem(w.TrVew_File->topLevelItem(0)->child(2));
  ASSERT_FALSE(prompter_.Messages().empty());
  EXPECT_EQ(prompter_.Messages().front().text, kSaveEditsQuestion);
  EXPECT_EQ(ReadFile("Ping1.imf"), before) << "Cancel writes nothing";
  // Cancel drops the edit: nothing is written, the canvas is unmodified and shows page 3.
  EXPECT_FALSE(w.Canvas().Modified());
  EXPECT_EQ(w.Canvas().Page(), StoredPage(3));
}

TEST_F(PageEditingWindowTest, EffectEditsAreHeldToTheirRanges) {
  OpenOnPage(2);
  // Values beyond range are clamped, 300 to 255 and 200 to 127, and each accepted value is written
  // at once into page 2's entry.
  Control<QSpinBox>("SpEdt_ShowTime")->setValue(300);
  EXPECT_EQ(Control<QSpinBox>("SpEdt_ShowTime")->value(), 255);
  Control<QSpinBox>("SpEdt_RunSpeed")->setValue(200);
  EXPECT_EQ(Control<QSpinBox>("SpEdt_RunSpeed")->value(), 127);
  const Bytes f = ReadFile("Ping1.imf");
  EXPECT_EQ(f[ImfEntryOffset(2) + 2], 127);
  EXPECT_EQ(f[ImfEntryOffset(2) + 3], 255);
  EXPECT_EQ(f[ImfEntryOffset(1) + 3], 7) << "CheckBox1 is off: page 1 keeps its entry";
  // Three pages: no "*静止显示" on offer.
  QComboBox* mode = Control<QComboBox>("Comb_InMode");
  EXPECT_EQ(mode->findText(QStringLiteral("*静止显示")), -1);
}

TEST_F(PageEditingWindowTest, ThePreviewRunsAndStopsFromTheToolBar) {
  TFrm_Main& w = OpenOnPage(2);
  const Bytes before = ReadFile("Ping1.imf");
  EXPECT_EQ(Heard(PreviewButton()), QStringLiteral("预览"));

  // While running, the button's accessible name changes and the screen tree and work area are off,
  // so no page or screen can be chosen mid-run.
  w.TolBtn_Preview->trigger();
  ASSERT_TRUE(w.PreviewDriver().Running());
  EXPECT_EQ(Heard(PreviewButton()), QStringLiteral("停止"));
  EXPECT_FALSE(w.TreV_Ping->isEnabled());
  EXPECT_FALSE(w.WorkArea->isEnabled());
  // PlayIndex turns non-negative once a page plays; though page 2 was shown, page 1 is selected
  // first.
  ASSERT_TRUE(ProcessUntil([&] { return w.PreviewDriver().Preview().PlayIndex() >= 0; }));
  EXPECT_EQ(w.TrVew_File->currentItem(), w.TrVew_File->topLevelItem(0)->child(0)) << "page 1 plays first";

  w.TolBtn_Preview->trigger();
  EXPECT_FALSE(w.PreviewDriver().Running());
  EXPECT_FALSE(w.TolBtn_Preview->isChecked());
  EXPECT_EQ(Heard(PreviewButton()), QStringLiteral("预览"));
  EXPECT_TRUE(w.TreV_Ping->isEnabled());
  EXPECT_TRUE(w.WorkArea->isEnabled());
  EXPECT_TRUE(w.WorkArea->ScreenImage()->isEnabled());
  EXPECT_EQ(w.Canvas().Page(), StoredPage(1)) << "the screen is shown anew, not an effect's frame";
  EXPECT_EQ(ReadFile("Ping1.imf"), before) << "the preview writes nothing";
  EXPECT_TRUE(prompter_.Messages().empty());
}

// A screen reader presses the check button through its "Toggle" action; a
// keyboard user presses Ctrl+P.
TEST_F(PageEditingWindowTest, ThePreviewRunsAndStopsByTheAccessibleToggleAndByCtrlP) {
  TFrm_Main& w = OpenOnPage(2);
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(PreviewButton());
  ASSERT_NE(button, nullptr);
  QAccessibleActionInterface* actions = button->actionInterface();
  ASSERT_NE(actions, nullptr);
  // Without the toggle action a screen reader could not press the button.
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));

  actions->doAction(QAccessibleActionInterface::toggleAction());
  ASSERT_TRUE(w.PreviewDriver().Running());
  EXPECT_TRUE(w.TolBtn_Preview->isChecked());
  EXPECT_EQ(Heard(PreviewButton()), QStringLiteral("停止"));
  actions->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(w.PreviewDriver().Running());
  EXPECT_FALSE(w.TolBtn_Preview->isChecked());
  EXPECT_EQ(Heard(PreviewButton()), QStringLiteral("预览"));

  EXPECT_EQ(w.TolBtn_Preview->toolTip(), QStringLiteral("预览 (Ctrl+P)"));
  // Activated so the shortcut reaches the window.
  Activate(&w);
  PressKey(Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(w.PreviewDriver().Running());
  // The preview turns the tree off, so the focus is elsewhere by now.
  PressKey(Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(w.PreviewDriver().Running());
  EXPECT_FALSE(w.TolBtn_Preview->isChecked());
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(PageEditingWindowTest, TheSubtitleBandGetsItsTurnAndTheRunGoesOn) {
  screen.SetHeight(kH + 16);  // a subtitle band below the main area
  screen.SetHasSubtitle(1);
  WriteSysSetup({screen}, 0);
  // A static subtitle and its text are saved for screen 1, so Title1.imf exists and the preview
  // has a band to play.
  ConvertSubtitleStatic(folder_, screen, 1, SubtitleEntryFor(1, 0, 1), "AB", SubtitleTextStyle{});
  ASSERT_TRUE(SaveTitleText(folder_, 1, "AB"));
  ASSERT_TRUE(folder_.Exists("Title1.imf"));
  TFrm_Main& w = OpenOnPage(1);
  ASSERT_TRUE(w.TolBtn_Preview->isEnabled());

  w.TolBtn_Preview->trigger();
  ASSERT_TRUE(w.PreviewDriver().Running());
  // After page 1's effect the band plays, and its hand-back brings page 2.
  ASSERT_TRUE(ProcessUntil([&] { return w.TitlePreview->Running(); }));
  ASSERT_TRUE(ProcessUntil([&] { return w.PreviewDriver().Preview().PlayIndex() >= 1; }));
  EXPECT_EQ(w.TrVew_File->currentItem(), w.TrVew_File->topLevelItem(0)->child(1));
  w.TolBtn_Preview->trigger();
  EXPECT_FALSE(w.PreviewDriver().Running());
  EXPECT_FALSE(w.TitlePreview->Running());
}

TEST_F(PageEditingWindowTest, EffectFourCrossesAWidePageAtItsDesignedPace) {
  // One page of 128 columns, entry effect 4: 128 steps and the one that ends
  // it, each 15 ms apart.
  constexpr int kWide = 128;
  screen.SetWidth(kWide);
  screen.SetMainWidth(kWide);
  WriteSysSetup({screen}, 0);
  PagePixels red(kWide, kH);
  red.Fill({0, 0, kWide, kH}, kLedRed);
  // One page built by hand: the header with page count 1, entry {4, 255, 5, 7} whose first byte is
  // entry effect 4, the all-red page and 0xAA.
  Bytes f{1, MainAreaCommand(2), 0, 2, 1, 4, 255, 5, 7};
  const Bytes page = Encoded(screen, red);
  f.insert(f.end(), page.begin(), page.end());
  f.push_back(0xAA);
  WriteFile("Ping1.imf", f);
  WriteFile("ping1.lis", std::string("D:\\a.rtf\r\n\tPage1\r\n"));
  TFrm_Main& w = Open();
  Click(ScreenNode(0)->child(0));

  w.TolBtn_Preview->trigger();
  EffectPreview& preview = w.PreviewDriver().Preview();
  ASSERT_TRUE(ProcessUntil([&] { return preview.PlayIndex() >= 0; }));
  QElapsedTimer played;
  played.start();
  ASSERT_EQ(preview.PreviewInEffect(), 4);
  ASSERT_EQ(preview.PreviewSteps(), kWide);
  // The run is over once Timer2 is disabled.
  ASSERT_TRUE(ProcessUntil([&] { return !preview.Timers().Enabled(PreviewTimer::Timer2); }));
  const double ms = static_cast<double>(played.elapsed());
  EXPECT_EQ(preview.PreviewSteps(), -1) << "129 steps";
  // 129 × 15 ms = 1935 ms, allowed to be off by a fifth, 387 ms.
  EXPECT_NEAR(ms, 129 * 15.0, 129 * 15.0 / 5);
  // The effect ends with the whole page shown.
  EXPECT_EQ(w.Canvas().Page(), red);
  w.TolBtn_Preview->trigger();
  EXPECT_FALSE(w.PreviewDriver().Running());
}

TEST_F(PageEditingWindowTest, ASubtitleDecodeStartsTheUndoHistoryAgain) {
  screen.SetHeight(kH + 16);
  screen.SetHasSubtitle(1);
  WriteSysSetup({screen}, 0);
  // A scrolling subtitle this time; choosing its speed is what rewrites the entries and decodes
  // the page below.
  ConvertSubtitleScroll(folder_, screen, 1, SubtitleEntryFor(0, 0, 0), "AB", SubtitleTextStyle{});
  ASSERT_TRUE(SaveTitleText(folder_, 1, "AB"));
  TFrm_Main& w = OpenOnPage(1);
  // Two edits of the whole page: three steps to undo through.
  w.PopupMenu2Popup();
  w.N_Adumbration->trigger();
  w.N_Adumbration->trigger();
  ASSERT_EQ(w.Canvas().UndoList().Count(), 3);
  const PagePixels shown = w.Canvas().Page();

  // A new speed rewrites the entries and decodes the stored page again.
  ASSERT_TRUE(Choose(w.Groups->Title()->Comb_TitleSpeed, QStringLiteral("3")));
  const TDoneList& undo = w.Canvas().UndoList();
  // One step is left, a ShowPage step holding the image as it stood, at index 0, so Undo has
  // nothing to go back to.
  ASSERT_EQ(undo.Count(), 1);
  EXPECT_EQ(undo.CurrentIndex, 0);
  EXPECT_EQ(undo.Step(0).Kind, DoneKind::ShowPage);
  EXPECT_EQ(undo.Step(0).Snapshot, shown) << "the page image as it stands";
  EXPECT_FALSE(w.Canvas().Undo());
}

}  // namespace
