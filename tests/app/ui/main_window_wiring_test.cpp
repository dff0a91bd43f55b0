// The main window with its parts in place: the main area's file list, the
// page image and effect group, and the senders through the link coordinator
// to simulated cards (a pseudo-terminal, a TCP card on 127.0.0.1).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <memory>

#include "app/ui/main_area_panel.h"
#include "app/ui/screen_groups.h"
#include "editor/main_area_selection.h"
#include "editor/page_file.h"
#include "editor/render/page_image.h"
#include "editor/render/page_picture.h"
#include "editor/ui/page_canvas_widget.h"
#include "editor/ui/screen_work_area.h"
#include "link/auto_clock_set.h"
#include "link/command_frame.h"
#include "link/transport_table.h"
#include "link/ui/qt_link_coordinator.h"
#include "main_window_fixture.h"
#include "platform/gbk.h"
#include "platform/render/qt_text.h"
#include "platform/work_folder.h"
#include "support/ui/process_until.h"
#include "support/ui/user_input.h"
#include "tests/sim/serial_pty.h"
#include "tests/sim/tcp_card.h"

namespace {

using namespace std::chrono_literals;
using Heard = std::pair<std::string, std::string>;

// The status text panel 2 shows after a successful main-area send to screen 1; three tests wait
// for exactly this text.
constexpr char kMainSentText[] = "向1-屏1发送主区域数据成功！";

// A page-data file of `pages` pages for a 32 × 16 one-colour main area.
Bytes PageFile(int model, int pages) {
  // Layout: a five-byte header whose last byte is the page count, one four-byte effect entry per
  // page, then 64 pixel bytes per page (32 × 16 / 8), then a closing 0xAA. Two pages come to 5 +
  // 136 + 1 = 142 bytes, the size reserved below.
  Bytes f;
  f.reserve(static_cast<std::size_t>(5 + 68 * pages + 1));
  f.assign({1, MainAreaCommand(model), 0, 2, static_cast<std::uint8_t>(pages)});
  // Every page gets the same entry {1, 0, 3, 5}; only the page count in byte 4 tells how many
  // there are.
  for (int p = 0; p < pages; ++p) f.insert(f.end(), {1, 0, 3, 5});
  // Each page's bytes start one higher than the page before (0x55 for page 0, 0x56 for page 1), so
  // the pages differ and a send of the wrong bytes would show. The largest value for two pages,
  // 0x55 + 1 + 63 = 0x95, stays below 256.
  for (int p = 0; p < pages; ++p)
    for (int i = 0; i < 64; ++i) f.push_back(static_cast<std::uint8_t>(0x55 + p + i));
  f.push_back(0xAA);
  return f;
}

// 32 × 16 and one colour, so its main area holds exactly the 64-byte pages of PageFile; commType
// chooses serial or network, and the port is COM1.
TScreenRecord SmallScreen(int model, std::uint8_t commType) {
  TScreenRecord r = NamedScreen("屏1", model);
  r.SetWidth(32);
  r.SetMainWidth(32);
  r.SetHeight(16);
  r.SetMainHeight(16);
  r.SetColourMode(1);
  r.SetCommType(commType);
  r.SetComPort(1);
  r.SetHasMainArea(1);
  return r;
}

class MainWindowWiringTest : public MainWindowTest {
 protected:
  // A screen whose main area holds a page file and its list.
  void WriteScreenWithPages(const TScreenRecord& r, const Bytes& file) {
    // The record is written alone into SysSetup before the page file, so Open finds the screen and
    // its data together.
    WriteSysSetup({r}, 0);
    WriteFile("Ping1.imf", file);
    // The list names the file's pages: one that disagreed would be told.
    std::string lis = "D:\\a.rtf\r\n";
    // file[4] is the header's page count, so a two-page file gives "\tPage1\r\n\tPage2\r\n" after
    // the first line.
    for (int k = 1; k <= file[4]; ++k) lis += "\tPage" + std::to_string(k) + "\r\n";
    WriteFile("ping1.lis", lis);
  }
  // Reads the record back from disk, copying 388 bytes from offset 4 of SysSetup, so flags such as
  // MainAreaSent and LockedPage are checked as the window stored them and not as held in memory.
  TScreenRecord StoredRecord() const {
    const Bytes b = ReadFile("SysSetup");
    TScreenRecord r;
    std::copy(b.begin() + 4, b.begin() + 4 + 388, r.bytes.begin());
    return r;
  }
  // A network screen on 127.0.0.1 with two pages, and the card that takes
  // their main-area send.
  std::unique_ptr<TcpCard> NetworkScreenWithACard() {
    // The same two-page file and 32 × 16 screen as the serial tests, set for the network.
    const Bytes file = PageFile(2, 2);
    TScreenRecord r = SmallScreen(2, kCommNetwork);
    r.SetIPAddress("127.0.0.1");
    // The request is built only to learn the handshake's network header size and the reply the
    // sender expects, so the card's script matches the frames the window will send; when it cannot
    // be built nullptr is returned, which callers assert against.
    const auto request = MakeTransferRequest(SendOperation::MainArea, 0, r, false, file, 0);
    if (!request) return nullptr;
    auto card = std::make_unique<TcpCard>(HandshakeCardScript(
        request->Handshake().netHeader.size(), {1}, file.size(), {request->Handshake().expectedReply}));
    // The port is taken from the card once it listens and set before the record is written, so the
    // window connects to this card and no other.
    r.SetPort(card->Port());
    WriteScreenWithPages(r, file);
    return card;
  }
  // True only when all three ways to start a main-area send are on: the menu item N8, the tool
  // button and BitBtn_Main.
  bool MainSendEnabled() const {
    return window_->N8->isEnabled() && window_->TlBtn_Main->isEnabled() &&
           Control<QPushButton>("BitBtn_Main")->isEnabled();
  }
  // The tool button is out of reach while its tool bar is off.
  bool MainSendDisabled() const {
    // The tool button counts as reachable only when both it and ToolBar1 are enabled;
    // MainSendDisabled then asks for all three ways to be off.
    const bool toolButton = window_->TlBtn_Main->isEnabled() && window_->ToolBar1->isEnabled();
    return !window_->N8->isEnabled() && !toolButton && !Control<QPushButton>("BitBtn_Main")->isEnabled();
  }
};

// 128 × 32 so the six RTF paragraphs convert into several pages; the checks below rely on at least
// three.
TEST_F(MainWindowWiringTest, AddedRichTextShowsItsPagesAndBrowsingNeverRewritesEntries) {
  TScreenRecord r = SmallScreen(2, kCommRS232);
  r.SetWidth(128);
  r.SetMainWidth(128);
  r.SetHeight(32);
  r.SetMainHeight(32);
  WriteSysSetup({r}, 0);
  TFrm_Main& w = Open();
  Click(ScreenNode(0)->child(0));
  // An RTF in code page 936 whose font name and paragraph text are given as escaped bytes; six
  // paragraphs follow.
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\\f0\\fs24 ";
  for (int i = 0; i < 6; ++i) rtf += "\\'d6\\'d0\\'ce\\'c4\\par ";
  rtf += "}";
  WriteFile("Documents/six.rtf", rtf);
  // The prompter answers the file dialog with this path, so pressing the add button converts the
  // file without a real dialog.
  prompter_.ChooseFile((Dir() / "Documents" / "six.rtf").string());
  w.MainPanel->SpedBtn_Add->click();

  ASSERT_TRUE(folder_.Exists("Ping1.imf"));
  ASSERT_TRUE(folder_.Exists("ping1.lis"));
  ASSERT_EQ(w.TrVew_File->topLevelItemCount(), 1);
  QTreeWidgetItem* root = w.TrVew_File->topLevelItem(0);
  EXPECT_EQ(ToUtf8(root->text(0)), (Dir() / "Documents" / "six.rtf").string());
  // The list's children are the pages in order; the second one must be labelled as the list file
  // names it.
  ASSERT_GE(root->childCount(), 3);
  EXPECT_EQ(ToUtf8(root->child(1)->text(0)), "Page2");
  EXPECT_TRUE(w.isEnabled()) << "the window works again after the conversion";
  EXPECT_TRUE(MainSendEnabled());
  EXPECT_TRUE(w.Changes().Is(0, ChangedArea::MainArea));

  // Each page its own entry, so showing a page changes what the effect
  // group holds.
  for (int k = 1; k <= 3; ++k) {
    // Page k's entry becomes {2 + k, 255, k, 10 k}: page 2 gets {4, 255, 2, 20}, which comes back
    // below as in-mode index 4, run speed 2 and show time 20.
    const std::uint8_t v = static_cast<std::uint8_t>(k);
    WriteImfPageEffect(folder_, "Ping1.imf",
                       {k, {static_cast<std::uint8_t>(2 + k), 255, v, static_cast<std::uint8_t>(10 * k)}});
  }
  // With this box checked an effect edit also goes to the pages after the edited one, which the
  // end of the test relies on.
  Control<QCheckBox>("CheckBox1")->setChecked(true);
  // Taken after the entries are written and the box is checked, so from here only browsing could
  // change the file.
  const Bytes before = ReadFile("Ping1.imf");

  w.TrVew_File->setCurrentItem(root->child(1));
  EXPECT_EQ(w.EditedPage(), 2);
  EXPECT_EQ(Control<QSpinBox>("SpEdt_RunSpeed")->value(), 2);
  EXPECT_EQ(Control<QSpinBox>("SpEdt_ShowTime")->value(), 20);
  EXPECT_EQ(Control<QComboBox>("Comb_InMode")->currentIndex(), 4);
  QImage page2;
  ASSERT_EQ(DecodeImfPageImage(folder_, doc.ScreenTable[0], "Ping1.imf", 2, page2).status,
            ImfReadStatus::Read);
  // The canvas holds the page, and the page image shows it as it is.
  PageCanvasWidget* image = w.WorkArea->ScreenImage();
  // Both the canvas's page and the widget's grabbed picture are compared with the page decoded
  // straight from the file, the latter scaled to the widget's size.
  EXPECT_EQ(ToImage(w.Canvas().Page()), page2.convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(image->grab().toImage().convertToFormat(QImage::Format_RGB32),
            page2.scaled(image->size()).convertToFormat(QImage::Format_RGB32));
  // Shows pages 3, 1, 2 and 3 and then the root; each loads another entry into the effect group,
  // and none of these loads may write an entry back.
  for (int k : {2, 0, 1, 2}) w.TrVew_File->setCurrentItem(root->child(k));
  w.TrVew_File->setCurrentItem(root);
  EXPECT_EQ(ReadFile("Ping1.imf"), before) << "showing pages wrote entries";

  // A real edit on page 2 goes to the pages behind it as well.
  w.TrVew_File->setCurrentItem(root->child(1));
  // Changed while page 2 is shown: byte 2 of an entry holds the run speed, so page 1 keeps its 1
  // while pages 2 and 3 both take 50.
  Control<QSpinBox>("SpEdt_RunSpeed")->setValue(50);
  const Bytes after = ReadFile("Ping1.imf");
  EXPECT_EQ(after[ImfEntryOffset(1) + 2], 1);
  EXPECT_EQ(after[ImfEntryOffset(2) + 2], 50);
  EXPECT_EQ(after[ImfEntryOffset(3) + 2], 50);
}

// Two identical screens, but only screen 1 has a page file and a list.
TEST_F(MainWindowWiringTest, TheEditedPageBelongsToTheScreenShown) {
  WriteSysSetup({SmallScreen(2, kCommRS232), SmallScreen(2, kCommRS232)}, 0);
  WriteFile("Ping1.imf", PageFile(2, 2));
  WriteFile("ping1.lis", std::string("D:\\a.rtf\r\n\tPage1\r\n\tPage2\r\n"));
  TFrm_Main& w = Open();
  Click(ScreenNode(0)->child(0));
  ASSERT_EQ(w.TrVew_File->topLevelItemCount(), 1);
  w.TrVew_File->setCurrentItem(w.TrVew_File->topLevelItem(0)->child(1));
  ASSERT_EQ(w.EditedPage(), 2);
  // Screen 2 has no page data: nothing of screen 1's page may stay edited.
  Click(ScreenNode(1));
  EXPECT_EQ(w.EditedPage(), 0);
}

// Each serial test gets its own pseudo-terminal pair, which the test itself links in as COM1.
class SerialSendTest : public MainWindowWiringTest {
 protected:
  PtyPair pty;
};

// What a screen reader hears of a status panel: its name and description.
Heard HeardOf(QWidget* panel) {
  // An empty pair when Qt has no accessible interface for the widget, so a missing panel fails
  // every comparison with a real name.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(panel);
  if (!a) return {};
  return {a->text(QAccessible::Name).toStdString(), a->text(QAccessible::Description).toStdString()};
}

// Found by object name; null when no panel with index i exists.
QLabel* StatusPanel(TFrm_Main& w, int i) {
  return w.findChild<QLabel*>(QStringLiteral("StatusBarE_Panel%1").arg(i));
}

// The controls must stay off from the trigger until the card's final answer, not just until the
// bytes are written.
TEST_F(SerialSendTest, MainAreaGoesOutAndTheControlsStayOffUntilTheCardAnswers) {
  const Bytes file = PageFile(2, 2);
  WriteScreenWithPages(SmallScreen(2, kCommRS232), file);
  pty.LinkAsCom(folder_, 1);
  // Six header bytes, then the file's bytes; the header is answered with 1 after 1 ms.
  ScriptedCard card = ScriptedCard::Single(6, file.size());
  card.headerAnswer = {{1ms, {1}}};
  // The final answer comes after more than one 700 ms tick.
  card.finalAnswer = {{1200ms, {1}}};
  PtyCard ptyCard(pty, card);
  TFrm_Main& w = Open();
  ASSERT_TRUE(MainSendEnabled());

  w.N8->trigger();
  EXPECT_TRUE(w.Link()->Coordinator().IsTransferRunning());
  EXPECT_TRUE(MainSendDisabled()) << w.N8->isEnabled() << w.TlBtn_Main->isEnabled()
                                  << Control<QPushButton>("BitBtn_Main")->isEnabled();
  // 6 + 142 = 148 bytes for the two-page file.
  ASSERT_TRUE(ptyCard.WaitForBytes(6 + file.size(), 5000ms));
  // Ticks and re-decisions while the card has not answered.
  QElapsedTimer timer;
  timer.start();
  // For up to 900 ms, longer than one 700 ms tick, the test fires Timer6Timer and
  // RefreshSendControls itself, as the window's timers would, and after each round checks that
  // neither handed the controls back while the 1200 ms answer is pending.
  while (timer.elapsed() < 900 && w.Link()->Coordinator().IsTransferRunning()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    w.Timer6Timer();
    w.RefreshSendControls(0);
    ASSERT_TRUE(MainSendDisabled()) << "after " << timer.elapsed() << " ms";
    ASSERT_FALSE(w.ToolBar1->isEnabled());
  }

  ASSERT_TRUE(ProcessUntil([&] { return ToUtf8(w.StatusText(2)) == kMainSentText; }));
  // A screen reader must hear the sent text as the panel's name, with the panel's description
  // beside it.
  EXPECT_EQ(HeardOf(StatusPanel(w, 2)), Heard(kMainSentText, "传送信息"));
  ASSERT_TRUE(ProcessUntil([&] { return MainSendEnabled(); }));
  EXPECT_TRUE(w.ToolBar1->isEnabled());
  EXPECT_FALSE(w.Link()->Coordinator().IsTransferRunning());
  // Only a send the card confirmed sets MainAreaSent in the stored record.
  EXPECT_EQ(StoredRecord().MainAreaSent(), 1);
  // The card's last write is the page file, byte for byte.
  EXPECT_EQ(ptyCard.Received().back().bytes, file);
  EXPECT_TRUE(prompter_.Messages().empty());
}

// The transfer must end by itself, name the screen in panel 2 and give the send controls back.
TEST_F(SerialSendTest, ACardThatDoesNotAnswerIsHeardInTheStatusBar) {
  const Bytes file = PageFile(2, 2);
  WriteScreenWithPages(SmallScreen(2, kCommRS232), file);
  pty.LinkAsCom(folder_, 1);
  ScriptedCard card = ScriptedCard::Single(6, file.size());  // never answers
  PtyCard ptyCard(pty, card);
  TFrm_Main& w = Open();
  // Before any send, panel 0's accessible name follows its status text.
  EXPECT_EQ(HeardOf(StatusPanel(w, 0)).first, ToUtf8(w.StatusText(0)));
  EXPECT_EQ(HeardOf(StatusPanel(w, 0)).second, "屏幕信息");

  w.N8->trigger();
  ASSERT_TRUE(ProcessUntil([&] { return !w.Link()->Coordinator().IsTransferRunning(); }));
  EXPECT_EQ(HeardOf(StatusPanel(w, 2)), Heard("1-屏1没有应答，请重试！", "传送信息"));
  EXPECT_TRUE(ProcessUntil([&] { return MainSendEnabled(); }));
}

TEST_F(SerialSendTest, APortThatDoesNotOpenIsToldAndGivesTheControlsBack) {
  WriteScreenWithPages(SmallScreen(2, kCommRS232), PageFile(2, 2));
  folder_.EnsureFolder("Com");
  // com1 points at a path that does not exist, so opening the port fails at once.
  std::filesystem::create_symlink(Dir() / "no-such-device", Dir() / "Com" / "com1");
  TFrm_Main& w = Open();

  w.TlBtn_Main->trigger();
  // Exactly one box, with a text starting with the port-open failure; rfind at position 0 tests
  // the prefix.
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].title, "提示");
  EXPECT_EQ(prompter_.Messages()[0].text.rfind("无法打开串口 ", 0), 0u) << prompter_.Messages()[0].text;
  ASSERT_TRUE(ProcessUntil([&] { return MainSendEnabled(); }));
  EXPECT_TRUE(w.ToolBar1->isEnabled());
  EXPECT_FALSE(w.Link()->Coordinator().IsTransferRunning());
  EXPECT_EQ(StoredRecord().MainAreaSent(), 0) << "a send that never started is not marked sent";
}

TEST_F(MainWindowWiringTest, NetworkScreenConnectsAndSendsItsMainArea) {
  const std::unique_ptr<TcpCard> card = NetworkScreenWithACard();
  ASSERT_TRUE(card);
  TFrm_Main& w = Open();
  EXPECT_TRUE(w.TolBtn_TCP->isVisible());

  // Connect first: panel 1 must report the link before the send is triggered.
  w.TolBtn_TCP->trigger();
  ASSERT_TRUE(ProcessUntil([&] { return ToUtf8(w.StatusText(1)) == "已与IP:127.0.0.1(1-屏1)建立连接！"; }));
  ASSERT_TRUE(ProcessUntil([&] { return MainSendEnabled(); }));
  w.N8->trigger();
  ASSERT_TRUE(ProcessUntil([&] { return ToUtf8(w.StatusText(2)) == kMainSentText; }));
  ASSERT_TRUE(ProcessUntil([&] { return MainSendEnabled(); }));
  EXPECT_EQ(StoredRecord().MainAreaSent(), 1);
  EXPECT_TRUE(prompter_.Messages().empty());
}

// A keyboard user: Tab reaches the tool buttons, Space presses them.
TEST_F(MainWindowWiringTest, ANetworkScreenIsConnectedAndSentByKeysAlone) {
  const std::unique_ptr<TcpCard> card = NetworkScreenWithACard();
  ASSERT_TRUE(card);
  TFrm_Main& w = Open();
  // Activated so key presses reach the window, whose focus starts in the screen tree.
  Activate(&w);
  EXPECT_TRUE(w.TreV_Ping->hasFocus()) << "the window opens in the screen tree";

  // TabTo presses Tab until the tool button widget behind the action holds the focus, and fails if
  // it never does.
  ASSERT_TRUE(TabTo(w.ToolBar1->widgetForAction(w.TolBtn_TCP)));
  PressKey(Qt::Key_Space);
  ASSERT_TRUE(ProcessUntil([&] { return ToUtf8(w.StatusText(1)) == "已与IP:127.0.0.1(1-屏1)建立连接！"; }));
  ASSERT_TRUE(ProcessUntil([&] { return MainSendEnabled(); }));
  ASSERT_TRUE(TabTo(w.ToolBar1->widgetForAction(w.TlBtn_Main)));
  PressKey(Qt::Key_Space);
  ASSERT_TRUE(ProcessUntil([&] { return ToUtf8(w.StatusText(2)) == kMainSentText; }));
  ASSERT_TRUE(ProcessUntil([&] { return MainSendEnabled(); }));
  EXPECT_EQ(StoredRecord().MainAreaSent(), 1);
  EXPECT_TRUE(prompter_.Messages().empty());
}

// No card and no connection: the send is refused before anything goes out, with one message naming
// the screen by number and name, and nothing is marked sent.
TEST_F(MainWindowWiringTest, NetworkScreenWithoutConnectionIsRefusedWithItsName) {
  WriteScreenWithPages(SmallScreen(2, kCommNetwork), PageFile(2, 2));
  TFrm_Main& w = Open();
  w.N8->trigger();
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, "请与1-屏1建立连接！");
  EXPECT_EQ(StoredRecord().MainAreaSent(), 0);
}

TEST_F(SerialSendTest, TheAutomaticClockSetSendsAtTheStoredMinute) {
  TScreenRecord r = SmallScreen(2, kCommRS232);
  const std::string now = LocalTimeHHmm();
  // The stored clock-set time is the current minute, so one call to Timer8Timer must start the
  // send with no prompt.
  r.SetAutoTimeCheck(now);
  WriteScreenWithPages(r, PageFile(2, 1));
  pty.LinkAsCom(folder_, 1);
  ScriptedCard card = ScriptedCard::Single(6, 1000);  // takes the frame, answers nothing
  PtyCard ptyCard(pty, card);
  TFrm_Main& w = Open();
  w.Timer8Timer();
  // If the minute turned between reading it and the timer's check, the timer could rightly have
  // sent nothing, so the test is skipped rather than failed.
  if (LocalTimeHHmm() != now) GTEST_SKIP() << "the minute turned during the test";
  ASSERT_TRUE(ptyCard.WaitForBytes(6, 5000ms));
  const std::vector<SimWrite> got = ptyCard.Received();
  // The first write goes out with mark parity, its first byte being screen 1's address.
  EXPECT_EQ(got[0].parity, SerialParity::Mark);
  EXPECT_EQ(got[0].bytes[0], 1) << "addressed to screen 1";
  // The card never answers, so the transfer is still running when the test ends.
  EXPECT_TRUE(w.Link()->Coordinator().IsTransferRunning());
  EXPECT_TRUE(prompter_.Messages().empty()) << "unattended: no question, no box";
}

TEST_F(MainWindowWiringTest, BroadcastListHoldsTheScreensOfTheSelectedOnesFamily) {
  // 甲 and 丙 share a model, 乙 has another and 丁 has model 0; 丙 differs from 甲 only in height. The
  // cases expect 甲's list to hold 甲 and 乙 but not 丙, 丙's to hold only itself, and 丁's to be empty.
  TScreenRecord a = NamedScreen("甲", 2), b = NamedScreen("乙", 3), c = NamedScreen("丙", 2),
                d = NamedScreen("丁", 0);
  c.SetHeight(64);
  WriteSysSetup({a, b, c, d}, 0);
  TFrm_Main& w = Open();
  struct Case {
    int screen;
    std::vector<std::string> items;
  } cases[] = {{0, {"1-甲", "2-乙"}}, {2, {"3-丙"}}, {3, {}}};
  // Each case clicks a screen node and reads the whole list in order.
  for (const Case& k : cases) {
    Click(ScreenNode(k.screen));
    std::vector<std::string> items;
    for (int i = 0; i < w.LstBox_PingGroup->count(); ++i)
      items.push_back(ToUtf8(w.LstBox_PingGroup->item(i)->text()));
    EXPECT_EQ(items, k.items) << "screen " << k.screen + 1;
  }
}

TEST_F(SerialSendTest, LockingTheSelectedPageSwitchesTheButtonWhenTheCardAnswers) {
  TScreenRecord r = SmallScreen(2, kCommRS232);
  // The record starts as already sent; the lock button must then be enabled.
  r.SetMainAreaSent(1);
  WriteScreenWithPages(r, PageFile(2, 2));
  pty.LinkAsCom(folder_, 1);
  // The lock frame built for model 2, screen 1 and page 2, which must be the card's last write.
  const Bytes frame = LockFrame(2, 1, 2);
  ScriptedCard card = ScriptedCard::Single(6, frame.size());
  card.headerAnswer = {{1ms, {1}}};
  card.finalAnswer = {{1ms, {1}}};
  PtyCard ptyCard(pty, card);
  TFrm_Main& w = Open();
  Click(ScreenNode(0)->child(0));
  w.TrVew_File->setCurrentItem(w.TrVew_File->topLevelItem(0)->child(1));
  QPushButton* lock = Control<QPushButton>("Btn_LockDivide");
  ASSERT_TRUE(lock->isEnabled());
  ASSERT_EQ(ToUtf8(lock->text()), "锁定");

  lock->click();
  // The button's text changes only once the card answers, so the test waits for it; then the
  // button and every send control come back.
  ASSERT_TRUE(ProcessUntil([&] { return ToUtf8(lock->text()) == "解锁"; }));
  ASSERT_TRUE(ProcessUntil([&] { return lock->isEnabled() && MainSendEnabled(); }));
  EXPECT_EQ(ptyCard.Received().back().bytes, frame);
  // The locked page is kept both in memory and in the stored record.
  EXPECT_EQ(doc.ScreenTable[0].LockedPage(), 2);
  EXPECT_EQ(StoredRecord().LockedPage(), 2);
  EXPECT_TRUE(prompter_.Messages().empty());
}

}  // namespace
