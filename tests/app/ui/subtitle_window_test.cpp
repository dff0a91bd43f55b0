// The subtitle group in the main window: what typing writes, and the
// subtitle send through the link coordinator to a card on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

#include "app/ui/screen_groups.h"
#include "editor/screen_table.h"
#include "editor/ui/screen_tree_panel.h"
#include "editor/ui/subtitle_panel.h"
#include "link/ui/qt_link_coordinator.h"
#include "main_window_fixture.h"
#include "platform/render/qt_text.h"
#include "platform/work_folder.h"
#include "support/gbk_samples.h"
#include "support/ui/heard.h"
#include "support/ui/process_until.h"
#include "support/ui/user_input.h"
#include "tests/sim/serial_pty.h"

namespace {

using namespace std::chrono_literals;

// A 32 × 32 one-colour screen on COM 1: a 16-row main area whose pages the
// card already has, and the subtitle band below it.
TScreenRecord SubtitleScreen(const char* name) {
  TScreenRecord r = NamedScreen(name, 2);
  r.SetWidth(32);
  r.SetMainWidth(32);
  r.SetHeight(32);
  r.SetMainHeight(16);
  r.SetColourMode(1);
  r.SetCommType(kCommRS232);
  r.SetComPort(1);
  r.SetHasMainArea(1);
  r.SetHasSubtitle(1);
  r.SetMainAreaSent(1);
  r.SetLayoutCode(5);
  return r;
}

class SubtitleWindowTest : public MainWindowTest {
 protected:
  QTreeWidgetItem* SubtitleNode(int screen) const {
    QTreeWidgetItem* s = ScreenNode(screen);
    for (int i = 0; i < s->childCount(); ++i)
      if (ScreenTreePanel::KindOf(s->child(i)) == NodeKind::Subtitle) return s->child(i);
    return nullptr;
  }
  // What a screen reader hears as the label's name.
  QLabel* StatusPanel(int i) const {
    return window_->findChild<QLabel*>(QStringLiteral("StatusBarE_Panel%1").arg(i));
  }

  PtyPair pty;
};

TEST_F(SubtitleWindowTest, TypedSubtitleIsStoredAndSentToTheCard) {
  WriteSysSetup({SubtitleScreen("屏1")}, 0);
  TFrm_Main& w = Open();
  ASSERT_NE(SubtitleNode(0), nullptr);
  Click(SubtitleNode(0));
  QLineEdit* edit = w.Groups->Title()->Edt_Title;
  ASSERT_TRUE(Control<QGroupBox>("GrpDownTitle")->isVisible());
  ASSERT_TRUE(edit->isVisible()) << "the panel sits in the subtitle group";
  EXPECT_FALSE(w.N11->isEnabled()) << "nothing to send before a text";

  Type(edit, QStringLiteral("中A"));
  const std::string text = kGbkZhong + "A";
  EXPECT_EQ(ReadFile("Title1.Txt"), Bytes(text.begin(), text.end()));
  EXPECT_EQ(ReadFile("Documents/字幕1-1.Txt"), Bytes(text.begin(), text.end()));
  EXPECT_EQ(Heard(w.Groups->Title()->Lbl_TitleLength), "3");
  EXPECT_TRUE(w.Changes().Is(0, ChangedArea::Subtitle));
  EXPECT_TRUE(w.N11->isEnabled());

  // Leaving the edit converts: 3 bytes are a 24-pixel strip, one page of the
  // 32-pixel screen with its last 8 columns dark (a set bit is dark).
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(edit, &out);
  const Bytes imf = ReadFile("Title1.imf");
  constexpr std::size_t kPage = 32 * 16 / 8;
  ASSERT_EQ(imf.size(), 5 + 4 + kPage + 1);
  EXPECT_EQ(Bytes(imf.begin(), imf.begin() + 9), (Bytes{1, 0xD2, 5, 3, 1, 16, 0, 0, 0}));
  EXPECT_EQ(imf.back(), 0xAA);
  int lit = 0;
  for (int row = 0; row < 16; ++row) {
    for (int group = 0; group < 4; ++group) {
      const std::uint8_t b = imf[9 + 4 * row + group];
      if (group == 3) {
        EXPECT_EQ(b, 0xFF) << "row " << row;
      }
      for (int bit = 0; bit < 8; ++bit) lit += (b >> bit & 1) == 0;
    }
  }
  EXPECT_GT(lit, 20) << "the text is drawn";

  pty.LinkAsCom(folder_, 1);
  ScriptedCard card = ScriptedCard::Single(6, imf.size());
  card.headerAnswer = {{1ms, {1}}};
  card.finalAnswer = {{1ms, {1}}};
  PtyCard ptyCard(pty, card);
  // The send converts the text as it stands, whatever lies on disk.
  std::filesystem::remove(Dir() / "Title1.imf");
  w.N11->trigger();
  ASSERT_TRUE(ptyCard.WaitForBytes(6 + imf.size(), 5000ms));
  ASSERT_TRUE(ProcessUntil([&] { return !w.Link()->Coordinator().IsTransferRunning(); }));
  EXPECT_EQ(Heard(StatusPanel(2)), "向1-屏1发送游走字幕区域数据成功！");
  EXPECT_EQ(ptyCard.Received().back().bytes, imf);
  EXPECT_EQ(ReadFile("Title1.imf"), imf);
  EXPECT_FALSE(w.Changes().Is(0, ChangedArea::Subtitle));
  ASSERT_TRUE(ProcessUntil([&] { return w.N11->isEnabled(); }));
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(SubtitleWindowTest, ShowingAStoredSubtitleIsNoChangeToSend) {
  WriteSysSetup({SubtitleScreen("屏1"), SubtitleScreen("屏2")}, 0);
  WriteFile("Title2.Txt", std::string("hello"));
  TFrm_Main& w = Open();
  Click(SubtitleNode(1));
  EXPECT_EQ(ToUtf8(w.Groups->Title()->Edt_Title->text()), "hello");
  EXPECT_FALSE(w.Changes().Is(1, ChangedArea::Subtitle));
  // Leaving the screen asks nothing: only a user's edit is a change.
  Click(ScreenNode(0));
  EXPECT_TRUE(prompter_.Messages().empty());
  EXPECT_EQ(ToUtf8(w.Groups->Title()->Edt_Title->text()), "");
}

}  // namespace
