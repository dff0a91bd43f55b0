// The main area's file-list panel on its own: what its commands write and
// what they ask of the window around it.
#include "app/ui/main_area_panel.h"

#include <gtest/gtest.h>

#include <QToolButton>
#include <QTreeWidget>

#include "editor/main_area_conversion.h"
#include "editor/page_file.h"
#include "editor/page_table.h"
#include "editor/screen_table.h"
#include "platform/render/qt_text.h"
#include "platform/work_folder.h"
#include "support/temp_program_folder.h"

namespace {

// Screen 0 is a model 2 screen of 128×32 whose main area covers the whole screen. It is saved
// before the panel is built, and every panel signal is logged into events_ in the order it is
// emitted.
class MainAreaPanelTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    TScreenRecord& r = doc.ScreenTable[0];
    r = DefaultScreenRecord();
    r.SetModel(2);
    r.SetWidth(128);
    r.SetMainWidth(128);
    r.SetHeight(32);
    r.SetMainHeight(32);
    SaveScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
    panel_ = std::make_unique<MainAreaPanel>(doc, folder_, prompter_);
    // Each signal is turned into a short string, such as "busy"/"idle" or "show=k", so tests can
    // check for it with Logged.
    auto log = [this](std::string e) { events_.push_back(std::move(e)); };
    connect(&MainAreaPanel::busyChanged, [log](bool b) { log(b ? "busy" : "idle"); });
    connect(&MainAreaPanel::mainAreaChangedSet, [log](int v) { log("changed=" + std::to_string(v)); });
    connect(&MainAreaPanel::showPageRequested, [log](int k) { log("show=" + std::to_string(k)); });
    connect(&MainAreaPanel::timeToolRequested, [log](int k) { log("time=" + std::to_string(k)); });
    connect(&MainAreaPanel::timeAreasCleared, [log] { log("timeAreasCleared"); });
    connect(&MainAreaPanel::updateSendControlsRequested, [log] { log("sendControls"); });
    // Only the last progress visibility is kept, to check that the bar ends hidden.
    QObject::connect(panel_.get(), &MainAreaPanel::progressChanged,
                     [this](int, int, bool visible) { progressVisible_ = visible; });
    // Screen 0 starts with no list file, so the tree begins empty.
    panel_->LoadMainFileList(0);
  }
  void TearDown() override {
    // The panel is destroyed before the base class removes the temporary folder it works in.
    panel_.reset();
    TempProgramFolderTest::TearDown();
  }
  template <class Signal, class F>
  void connect(Signal signal, F f) {
    QObject::connect(panel_.get(), signal, f);
  }
  bool Logged(const std::string& e) const {
    return std::find(events_.begin(), events_.end(), e) != events_.end();
  }
  // An RTF document with `lines` paragraphs of the same text; six lines give three pages on this
  // screen.
  std::string Rtf(int lines) {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\\f0\\fs24 ";
    for (int i = 0; i < lines; ++i) rtf += "\\'d6\\'d0\\'ce\\'c4\\par ";
    return rtf + "}";
  }
  // The file is written under Documents, its path is queued as the prompter's file choice, and Add
  // then takes that choice.
  void AddRtf(const std::string& name, int lines) {
    WriteFile("Documents/" + name, Rtf(lines));
    prompter_.ChooseFile((Dir() / "Documents" / name).string());
    panel_->SpedBtn_Add->click();
  }
  QTreeWidgetItem* Page(int file, int page) const {
    // Both indexes count from 0: file 0, page 1 is the second page of the first file.
    return panel_->TrVew_File->topLevelItem(file)->child(page);
  }

  ScreenDocument doc;
  std::unique_ptr<MainAreaPanel> panel_;
  std::vector<std::string> events_;
  bool progressVisible_ = false;
};

TEST_F(MainAreaPanelTest, AddingARichTextFileWritesItsPagesAndShowsTheFirst) {
  AddRtf("six.rtf", 6);
  const std::string path = (Dir() / "Documents" / "six.rtf").string();
  ASSERT_EQ(panel_->TrVew_File->topLevelItemCount(), 1);
  // Six lines become three pages.
  ASSERT_EQ(panel_->TrVew_File->topLevelItem(0)->childCount(), 3);
  // The list file holds the source path, followed by one tab-indented page name per page, each
  // line ending in CRLF.
  const std::string lis = path + "\r\n\tPage1\r\n\tPage2\r\n\tPage3\r\n";
  EXPECT_EQ(ReadFile("ping1.lis"), Bytes(lis.begin(), lis.end()));
  // Byte 4 of the data file is the page count; TwoPages in the controls test puts 2 there for two
  // pages.
  EXPECT_EQ(ReadFile("Ping1.imf")[4], 3);
  EXPECT_EQ(panel_->TrVew_File->currentItem(), Page(0, 0));
  // The window was given back, the first page shown, the bar hidden.
  EXPECT_TRUE(Logged("busy"));
  // busy is closed by exactly one idle, even though the add runs through several steps.
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "idle"), 1);
  EXPECT_TRUE(Logged("changed=1"));
  EXPECT_TRUE(Logged("show=1"));
  EXPECT_FALSE(progressVisible_);
  EXPECT_EQ(events_.back(), "sendControls");
  EXPECT_EQ(doc.PageTable[2].SourceName, path);  // an ASCII path: GBK as it is
}

TEST_F(MainAreaPanelTest, CancelledOrMissingFileAddsNothing) {
  // An empty choice is a cancel and shows nothing. The missing file gives the one message, and
  // rfind(..., 0) == 0 checks it as a prefix.
  prompter_.ChooseFile("");
  panel_->SpedBtn_Add->click();
  prompter_.ChooseFile((Dir() / "Documents" / "gone.rtf").string());
  panel_->SpedBtn_Add->click();
  EXPECT_FALSE(folder_.Exists("Ping1.imf"));
  EXPECT_FALSE(folder_.Exists("ping1.lis"));
  EXPECT_EQ(panel_->TrVew_File->topLevelItemCount(), 0);
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text.rfind("找不到文件", 0), 0u);
  EXPECT_FALSE(Logged("changed=1"));
}

TEST_F(MainAreaPanelTest, DeletingTheOnlyFileEmptiesTheAreaAndItsFiles) {
  AddRtf("six.rtf", 6);
  // Selecting the file node, not a page, is what enables Delete.
  panel_->TrVew_File->setCurrentItem(panel_->TrVew_File->topLevelItem(0));
  EXPECT_TRUE(panel_->SpedBtn_Del->isEnabled());
  // The log is cleared so that the checks below see only what the delete emitted.
  events_.clear();
  panel_->SpedBtn_Del->click();
  EXPECT_EQ(panel_->TrVew_File->topLevelItemCount(), 0);
  EXPECT_FALSE(folder_.Exists("Ping1.imf"));
  EXPECT_FALSE(folder_.Exists("ping1.lis"));
  EXPECT_TRUE(Logged("show=0"));
  EXPECT_TRUE(Logged("changed=0"));
  EXPECT_TRUE(Logged("idle"));
}

TEST_F(MainAreaPanelTest, AListThatDisagreesIsToldOnceWhenItsScreenIsShownAndCanBeDeletedFrom) {
  // Screen 2 gets the same geometry, so its list can load.
  doc.ScreenTable[1] = doc.ScreenTable[0];
  // Two listed pages, one in the data file.
  PageDataFile imf({2, 0xD1, 0, 2}, 512);
  // The data file holds one page while ping2.lis lists three pages across two files.
  imf.AppendPage(ImfPageEntry{0, 0, 0, 1});
  imf.Save(folder_, "Ping2.imf");
  WriteFile("ping2.lis", std::string("/d/a.rtf\r\n\tPage1\r\n\tPage2\r\n/d/b.rtf\r\n\tPage3\r\n"));
  const auto& shown = prompter_.Messages();

  panel_->LoadMainFileList(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, MainListDisagreesText(2));
  // The warning is given once per visit to a screen: reloading the same screen stays quiet, and
  // switching away and back warns again.
  panel_->LoadMainFileList(1);  // the same screen reloaded: not again
  EXPECT_EQ(shown.size(), 1u);
  panel_->LoadMainFileList(0);
  panel_->LoadMainFileList(1);  // shown again after another screen
  EXPECT_EQ(shown.size(), 2u);

  panel_->TrVew_File->setCurrentItem(panel_->TrVew_File->topLevelItem(1));
  ASSERT_TRUE(panel_->SpedBtn_Del->isEnabled());
  // Deleting b.rtf trims the list to the one page the data file holds, so a.rtf loses Page2 as
  // well and both files agree again.
  panel_->SpedBtn_Del->click();
  EXPECT_EQ(shown.size(), 2u) << "no error box";
  EXPECT_EQ(StringOf(ReadFile("ping2.lis")), "/d/a.rtf\r\n\tPage1\r\n");
  EXPECT_EQ(ReadFile("Ping2.imf")[4], 1);
  ASSERT_EQ(panel_->TrVew_File->topLevelItemCount(), 1);
  EXPECT_EQ(panel_->TrVew_File->topLevelItem(0)->childCount(), 1);
  panel_->LoadMainFileList(0);
  panel_->LoadMainFileList(1);
  EXPECT_EQ(shown.size(), 2u) << "the list agrees now";
}

TEST_F(MainAreaPanelTest, AScreenWithoutAMainAreaIsToldSoBeforeAnyFileIsChosen) {
  // With no main area and a main height of 0, Add refuses before it reads the chosen file, so
  // nothing is written.
  doc.ScreenTable[0].SetHasMainArea(0);
  doc.ScreenTable[0].SetMainHeight(0);
  WriteFile("Documents/a.rtf", Rtf(1));
  prompter_.ChooseFile((Dir() / "Documents" / "a.rtf").string());
  panel_->SpedBtn_Add->click();
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, kNoMainAreaText);
  EXPECT_EQ(prompter_.Messages()[0].title, "提示");
  EXPECT_FALSE(folder_.Exists("Ping1.imf"));
  EXPECT_EQ(panel_->TrVew_File->topLevelItemCount(), 0);
}

TEST_F(MainAreaPanelTest, SettingAndCancellingTheTimePage) {
  AddRtf("six.rtf", 6);
  // The second page is selected, which is where both N28 and N29 apply.
  panel_->TrVew_File->setCurrentItem(Page(0, 1));
  EXPECT_TRUE(panel_->N28->isVisible());
  EXPECT_TRUE(panel_->N28->isEnabled());
  EXPECT_FALSE(panel_->N29->isEnabled());
  events_.clear();
  // N28 marks page 2 as the time page. It renames the node, sets the record in memory and on disk,
  // rewrites the page's 4-byte entry as {1, 1, 0, 0}, and asks for the clock tool with time=2.
  panel_->N28Click();
  EXPECT_EQ(ToUtf8(Page(0, 1)->text(0)), "TimePage2");
  EXPECT_EQ(doc.ScreenTable[0].TimePage(), 2);
  Bytes stored = ReadFile("SysSetup");
  TScreenRecord r;
  std::copy(stored.begin() + 4, stored.begin() + 4 + 388, r.bytes.begin());
  EXPECT_EQ(r.TimePage(), 2);
  Bytes imf = ReadFile("Ping1.imf");
  EXPECT_EQ(Bytes(imf.begin() + ImfEntryOffset(2), imf.begin() + ImfEntryOffset(2) + 4), (Bytes{1, 1, 0, 0}));
  const Bytes lis = ReadFile("ping1.lis");
  EXPECT_NE(std::string(lis.begin(), lis.end()).find("\tTimePage2\r\n"), std::string::npos);
  EXPECT_TRUE(Logged("time=2")) << "the time page opens the clock tool";
  EXPECT_FALSE(panel_->N28->isEnabled());
  EXPECT_TRUE(panel_->N29->isEnabled());

  // Another page selected: the time-page items are hidden.
  panel_->TrVew_File->setCurrentItem(Page(0, 2));
  EXPECT_FALSE(panel_->N28->isVisible());
  EXPECT_TRUE(Logged("time=0"));

  // SignTime1 is planted so the test can see that cancelling deletes it.
  WriteFile("SignTime1", std::string("x"));
  panel_->TrVew_File->setCurrentItem(Page(0, 1));
  events_.clear();
  // N29 undoes everything: the name goes back to Page2, TimePage goes to 0, the entry's second
  // byte goes to 0, SignTime1 is removed and the time areas are cleared.
  panel_->N29Click();
  EXPECT_EQ(ToUtf8(Page(0, 1)->text(0)), "Page2");
  EXPECT_EQ(doc.ScreenTable[0].TimePage(), 0);
  imf = ReadFile("Ping1.imf");
  EXPECT_EQ(imf[ImfEntryOffset(2) + 1], 0) << "OutEffect back to 0";
  EXPECT_FALSE(folder_.Exists("SignTime1"));
  EXPECT_TRUE(Logged("timeAreasCleared"));
  EXPECT_TRUE(Logged("time=0"));
}

}  // namespace
