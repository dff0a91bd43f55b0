// The subtitle group on its own: what typing, leaving the edit, the style
// controls and the import write, and what they ask of the window.
#include "editor/ui/subtitle_panel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "editor/page_file.h"
#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "editor/subtitle.h"
#include "platform/render/qt_text.h"
#include "platform/work_folder.h"
#include "support/gbk_samples.h"
#include "support/temp_program_folder.h"
#include "support/ui/heard.h"
#include "support/ui/user_input.h"

namespace {

// One GBK character of two bytes; the byte counts below, such as 254 of them making 508, rest on
// that.
const std::string& kZhong = kGbkZhong;

// Sends key presses only, with no releases, straight to the widget; each press removes one
// character, so one backspace frees two bytes when the last character is kZhong.
void Backspace(QWidget* w, int times) {
  for (int i = 0; i < times; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  }
}

// Makes screen 0 a 32-pixel-wide two-colour screen with a 16-pixel main height and a subtitle. It
// then builds the panel, counts its change and send-control signals, and calls LoadTitleArea(0)
// last so the panel reads the finished record.
class SubtitlePanelTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    TScreenRecord& r = doc_.Screen(0);
    r = DefaultScreenRecord();
    r.SetModel(2);
    r.SetColourMode(2);
    r.SetWidth(32);
    r.SetMainWidth(32);
    r.SetHeight(32);
    r.SetMainHeight(16);
    r.SetLayoutCode(5);
    r.SetHasSubtitle(1);
    panel_ = std::make_unique<SubtitlePanel>(doc_, folder_, prompter_);
    strip_.resize(32, 16);
    panel_->SetTitleStrip(&strip_);
    QObject::connect(panel_.get(), &SubtitlePanel::subtitleChanged, [this] { ++changed_; });
    QObject::connect(panel_.get(), &SubtitlePanel::titleSendControlsRequested, [this] { ++sendControls_; });
    panel_->LoadTitleArea(0);
  }
  // The panel is reset here because member order would otherwise destroy strip_, whose address the
  // panel was given, before the panel itself.
  void TearDown() override {
    panel_.reset();
    TempProgramFolderTest::TearDown();
  }

  // Before the panel: it outlives it.
  ScreenDocument doc_;
  std::unique_ptr<SubtitlePanel> panel_;
  // The 32×16 label handed to the panel as its title strip.
  QLabel strip_;
  // Counts of subtitleChanged and titleSendControlsRequested emissions since the last reset.
  int changed_ = 0, sendControls_ = 0;
};

// Each typed key writes both text files and raises subtitleChanged once, for 3 in all, but the
// .imf is built only when the edit loses focus. The length label counts GBK bytes: a, b and the
// two-byte character make 4.
TEST_F(SubtitlePanelTest, TypingSavesTheTextAndLeavingConvertsIt) {
  Type(panel_->Edt_Title, QStringLiteral("ab中"));
  EXPECT_EQ(StringOf(ReadFile("Title1.Txt")), "ab" + kZhong);
  EXPECT_EQ(StringOf(ReadFile("Documents/字幕1-1.Txt")), "ab" + kZhong);
  EXPECT_EQ(changed_, 3);
  EXPECT_GE(sendControls_, 3);
  EXPECT_EQ(Heard(panel_->Lbl_TitleLength), "4");
  EXPECT_FALSE(FileExists("Title1.imf"));

  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(panel_->Edt_Title, &out);
  const Bytes file = ReadFile("Title1.imf");
  // 32 pixels of text on a 32-pixel two-colour screen: one page of 128 bytes.
  ASSERT_EQ(file.size(), ImfFileSize(1, 128));
  // The nine header bytes are compared exactly and the file ends in 0xAA; the next check needs a
  // body byte other than 0xFF, so the page is not left at that value.
  EXPECT_EQ((Bytes(file.begin(), file.begin() + 9)), (Bytes{1, 0xD2, 5, 3, 1, 16, 0, 0, 0}));
  EXPECT_EQ(file.back(), 0xAA);
  EXPECT_TRUE(std::any_of(file.begin() + 9, file.end() - 1, [](std::uint8_t b) { return b != 0xFF; }));
}

// 254 characters are 508 bytes, so of the typed 中中a only one 中 fits, making 510, and the rest is
// refused. One backspace frees 2 bytes, so both one-byte letters then fit, again 510.
TEST_F(SubtitlePanelTest, TheKeyboardStopsAt510Bytes) {
  panel_->Edt_Title->setText(FromGbk(Repeat(kZhong, 254)));  // 508 bytes
  Type(panel_->Edt_Title, QStringLiteral("中中a"));
  EXPECT_EQ(ToGbk(panel_->Edt_Title->text()), Repeat(kZhong, 255));
  EXPECT_EQ(Heard(panel_->Lbl_TitleLength), "510");
  Backspace(panel_->Edt_Title, 1);
  Type(panel_->Edt_Title, QStringLiteral("ab"));
  EXPECT_EQ(ToGbk(panel_->Edt_Title->text()), Repeat(kZhong, 254) + "ab");
}

// Typing the text down to nothing, after the button built Title1.imf, erases Title1.Txt and
// Title1.imf alike.
TEST_F(SubtitlePanelTest, ABlankTextErasesBothFiles) {
  Type(panel_->Edt_Title, QStringLiteral("ab"));
  panel_->BitBtn5Click();
  ASSERT_TRUE(FileExists("Title1.imf"));
  Backspace(panel_->Edt_Title, 1);
  Type(panel_->Edt_Title, QStringLiteral(" "));
  Backspace(panel_->Edt_Title, 2);
  EXPECT_FALSE(FileExists("Title1.Txt"));
  EXPECT_FALSE(FileExists("Title1.imf"));
}

// A plain file named Documents makes the save into that folder fail; four failing keys give one
// message. Removing it lets the next save succeed and ends the run, so the failure after that is
// shown again.
TEST_F(SubtitlePanelTest, AFailingSaveIsShownOnceNotOnEveryKey) {
  WriteFile("Documents", std::string("a file where the folder belongs"));
  Type(panel_->Edt_Title, QStringLiteral("abcd"));
  EXPECT_EQ(prompter_.Messages().size(), 1u);
  // A save that works again ends the run; the next failure is shown again.
  std::filesystem::remove(Dir() / "Documents");
  Type(panel_->Edt_Title, QStringLiteral("e"));
  EXPECT_EQ(prompter_.Messages().size(), 1u);
  std::filesystem::remove_all(Dir() / "Documents");
  WriteFile("Documents", std::string("again"));
  Type(panel_->Edt_Title, QStringLiteral("f"));
  EXPECT_EQ(prompter_.Messages().size(), 2u);
}

TEST_F(SubtitlePanelTest, LoadingShowsTheStoredStyleWithoutRaisingTheChangeFlag) {
  Type(panel_->Edt_Title, QStringLiteral("abc"));
  panel_->Comb_TitleStyle->setCurrentIndex(1);
  // Signals are blocked around the spin box so that setting the value raises no change by itself.
  panel_->SpinEdt_TitleShowTime->blockSignals(true);
  panel_->SpinEdt_TitleShowTime->setValue(40);
  panel_->SpinEdt_TitleShowTime->blockSignals(false);
  panel_->BitBtn5Click();
  const Bytes file = ReadFile("Title1.imf");
  // Header bytes 5 to 8 hold the style index 1 and show time 40 chosen above.
  EXPECT_EQ((Bytes(file.begin() + 5, file.begin() + 9)), (Bytes{1, 0, 0, 40}));

  // Another panel state, then the screen is loaded again.
  panel_->Comb_TitleStyle->setCurrentIndex(0);
  panel_->SpinEdt_TitleShowTime->blockSignals(true);
  panel_->SpinEdt_TitleShowTime->setValue(8);
  panel_->SpinEdt_TitleShowTime->blockSignals(false);
  panel_->Edt_Title->clear();
  changed_ = 0;
  // Reloading screen 0 must bring back text, style and time from the stored files without raising
  // subtitleChanged or rewriting Title1.imf.
  panel_->LoadTitleArea(0);
  EXPECT_EQ(panel_->Edt_Title->text(), QStringLiteral("abc"));
  EXPECT_EQ(panel_->Comb_TitleStyle->currentIndex(), 1);
  EXPECT_EQ(panel_->SpinEdt_TitleShowTime->value(), 40);
  EXPECT_EQ(panel_->DisplayMode(), 1);
  EXPECT_EQ(changed_, 0);
  EXPECT_EQ(ReadFile("Title1.imf"), file);
}

TEST_F(SubtitlePanelTest, ColourListFollowsTheScreensColours) {
  // The colour list is rebuilt from the screen's colour mode on each load: one entry for mode 1,
  // three for mode 2.
  doc_.Screen(0).SetColourMode(1);
  panel_->LoadTitleArea(0);
  ASSERT_EQ(panel_->Comb_TitleColor->count(), 1);
  EXPECT_EQ(panel_->Comb_TitleColor->itemText(0), QStringLiteral("红"));
  doc_.Screen(0).SetColourMode(2);
  panel_->LoadTitleArea(0);
  ASSERT_EQ(panel_->Comb_TitleColor->count(), 3);
  EXPECT_EQ(panel_->Comb_TitleColor->itemText(1), QStringLiteral("黄"));
  EXPECT_EQ(panel_->Comb_TitleColor->itemText(2), QStringLiteral("绿"));
}

TEST_F(SubtitlePanelTest, ASpeedChangeRewritesTheEntriesButIsNoChange) {
  // On the 32-pixel screen, 80 pixels give 3 pages, which header byte 4 records.
  Type(panel_->Edt_Title, QStringLiteral("abcdefghij"));  // 80 pixels: 3 pages
  panel_->BitBtn5Click();
  const Bytes before = ReadFile("Title1.imf");
  ASSERT_EQ(before[4], 3);
  changed_ = 0;
  panel_->Comb_TitleSpeed->setCurrentIndex(6);
  panel_->Comb_TitleSpeedChange();
  const Bytes after = ReadFile("Title1.imf");
  // The speed index 6 is written at offset 2 of each page entry. Setting those bytes back to 0
  // must give the old file, so nothing else moved, and no change is signalled.
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(after[ImfEntryOffset(k) + 2], 6);
  Bytes restored = after;
  for (int k = 1; k <= 3; ++k) restored[ImfEntryOffset(k) + 2] = 0;
  EXPECT_EQ(restored, before);
  EXPECT_EQ(changed_, 0);
}

TEST_F(SubtitlePanelTest, ImportCutsWarnsAndConverts) {
  WriteFile("Documents/long.txt", Repeat(kZhong, 300));
  prompter_.ChooseFile((Dir() / "Documents/long.txt").string());
  // A 300-character file is cut to 255 characters (510 bytes) with one notice, then saved and
  // converted, and the file dialog opens in Documents.
  panel_->SpedBtn_TitleAddClick();
  EXPECT_EQ(ToGbk(panel_->Edt_Title->text()), Repeat(kZhong, 255));
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].title, "提示");
  EXPECT_EQ(prompter_.Messages()[0].text, "游走字幕区域只能显示510个字符(255个汉字)。");
  EXPECT_EQ(ReadFile("Title1.Txt"), BytesOf(Repeat(kZhong, 255)));
  EXPECT_TRUE(FileExists("Title1.imf"));
  EXPECT_EQ(changed_, 1);
  EXPECT_EQ(prompter_.Dialogs().back().folder, (Dir() / "Documents").string());

  // A file that is gone leaves the text as it was.
  prompter_.Clear();
  const std::string gone = (Dir() / "Documents/gone.txt").string();
  prompter_.ChooseFile(gone);
  // A chosen file that does not exist gives only the not-found message and keeps the text from
  // before.
  panel_->SpedBtn_TitleAddClick();
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, "找不到文件\"" + gone + "\"");
  EXPECT_EQ(ToGbk(panel_->Edt_Title->text()), Repeat(kZhong, 255));
}

}  // namespace
