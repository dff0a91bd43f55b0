/*
 * Drives the main-area conversions against a temporary program folder. ConvertMainAreaAdd runs a
 * page renderer into a sink and writes the pages to Ping1.imf, their nodes to ping1.lis and their
 * values to the page table. ConvertMainAreaDelete takes a file's pages out and renumbers the pages
 * behind them. Each call goes through a MainAreaState made from the fixture's screen 0, file list,
 * page table, document, folder and prompter, so results are read from those members and from the
 * files. The cases cover page limits, time pages, lists that disagree with their data file,
 * failures that must leave everything unchanged, and the commands the selection view enables.
 */
#include "editor/main_area_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "editor/main_area_selection.h"
#include "editor/work_files.h"
#include "platform/io_error.h"
#include "support/temp_program_folder.h"

namespace {

// Screen 1: model 2, 64 × 16, one colour: 128-byte pages.
class MainAreaConversionTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    doc.ScreenTable[0] = DefaultScreenRecord();
    Screen().SetWidth(64);
    Screen().SetMainWidth(64);
    Screen().SetHeight(16);
    Screen().SetMainHeight(16);
    // 255 is the highest limit the count allows, so no test reaches it unless it lowers MaxPages
    // itself.
    Screen().SetMaxPages(255);
    list_ = {};
    ResetPageTable(table_);
  }
  TScreenRecord& Screen() { return doc.ScreenTable[0]; }
  // Made anew for each call; the conversions change list_, table_ and the screen through it, which
  // is why the tests can check those members afterwards.
  MainAreaState State() { return {Screen(), 0, list_, table_, doc, folder_, prompter_}; }

  // A renderer that emits `pages` pages, page i filled with byte `fill + i`.
  static PageRenderer Pages(int pages, std::uint8_t fill) {
    // Stops as soon as the sink reports Full, so a renderer asked for more pages than fit emits
    // only those that fit; page i holds fill + i in every byte, wrapping at 256.
    return [=](MainAreaPageSink& sink) {
      for (int i = 0; i < pages && !sink.Full(); ++i)
        sink.EmitPage(Bytes(sink.PageSize(), static_cast<std::uint8_t>(fill + i)));
      return RenderOutcome{};
    };
  }
  // Adds a rich-text file by default with empty entry values and returns the report whose result,
  // pagesAdded, pageLimitReached and firstPage the tests check.
  AddReport Add(const std::string& path, int pages, std::uint8_t fill, int image = kImageRichText) {
    MainAreaState s = State();
    return ConvertMainAreaAdd(s, path, image, EntryValues{}, Pages(pages, fill));
  }
  void Delete(int file) {
    MainAreaState s = State();
    ConvertMainAreaDelete(s, file);
  }
  PageDataFile Imf() { return PageDataFile::Parse(ReadFile("Ping1.imf"), 128, "Ping1.imf"); }

  ScreenDocument doc;
  // Tests that rebuild these (list_ = {}, ResetPageTable) do so before the next State() call, so
  // the next conversion sees the fresh values.
  MainFileList list_;
  TPageTable table_;
};

TEST_F(MainAreaConversionTest, NewFileHasTheHeadOfTheScreenAndOnePage) {
  Screen().SetModel(0);
  Screen().SetLayoutCode(2);
  // One page of 0x11 makes the data file 9 bytes before the page, the 128-byte page and one byte
  // after it: 9 + 128 + 1 = 138.
  const AddReport r = Add("/d/a.rtf", 1, 0x11);
  EXPECT_EQ(r.result, AddResult::Added);
  const Bytes imf = ReadFile("Ping1.imf");
  ASSERT_EQ(imf.size(), 138u);
  EXPECT_EQ(Bytes(imf.begin(), imf.begin() + 9), (Bytes{1, 0xC2, 2, 2, 1, 0, 0, 0, 1}));
  EXPECT_EQ(imf[9], 0x11);
  EXPECT_EQ(imf.back(), 0xAA);
  // Each file is a line with its path, followed by its pages as tab-indented nodes, every line
  // ending in CRLF.
  EXPECT_EQ(StringOf(ReadFile("ping1.lis")), "/d/a.rtf\r\n\tPage1\r\n");
  // The record keeps the source name and the entry's first, third and fourth values; the entry's
  // second value has no place in it.
  EXPECT_EQ(table_[1], (TPageRecord{"/d/a.rtf", 0, 0, 1}));
  EXPECT_EQ(ReadFile("SysSetup").size(), 392u);
}

TEST_F(MainAreaConversionTest, NewPagesTakeRememberedEffectsOfTheirPageNumber) {
  Add("/d/a.bmp", 3, 1, kImageBitmap);
  // Set by hand under another file's name: page 4 still takes these values, because new pages are
  // matched to records by page number, not by file name.
  table_[4] = {"/d/old.rtf", 7, 20, 9};
  Add("/d/b.rtf", 2, 10);
  const PageDataFile f = Imf();
  EXPECT_EQ(f.Entry(4), (ImfPageEntry{7, 0, 20, 9}));
  EXPECT_EQ(f.Entry(5), (ImfPageEntry{0, 0, 0, 1}));
  EXPECT_EQ(table_[5], (TPageRecord{"/d/b.rtf", 0, 0, 1}));
  // Bitmap pages remember nothing.
  EXPECT_EQ(table_[1].SourceName, "");
}

TEST_F(MainAreaConversionTest, AReAddedFileGetsTheEffectsItsPagesHadBeforeItWasDeleted) {
  Add("/d/a.rtf", 2, 1);
  {
    MainAreaState s = State();
    // {0, 1} is file 0's second page node, page 2; these values must outlive the delete below.
    WriteMainPageEntry(s, {0, 1}, ImfPageEntry{5, 255, 30, 8}, false);
  }
  EXPECT_EQ(Imf().Entry(2), (ImfPageEntry{5, 255, 30, 8}));
  Delete(0);
  // Deleting the only file erases both work files rather than leaving them empty.
  EXPECT_FALSE(FileExists("Ping1.imf"));
  EXPECT_FALSE(FileExists("ping1.lis"));
  Add("/d/a.rtf", 2, 1);
  EXPECT_EQ(Imf().Entry(1), (ImfPageEntry{0, 0, 0, 1}));
  // Page 2's first, third and fourth values come back, but the second returns as 0 rather than
  // 255.
  EXPECT_EQ(Imf().Entry(2), (ImfPageEntry{5, 0, 30, 8}));
}

TEST_F(MainAreaConversionTest, DeletingTheMiddleFileMovesTheLaterPagesUp) {
  Add("/d/a.rtf", 2, 0x10);  // pages 1-2
  Add("/d/b.rtf", 3, 0x20);  // pages 3-5
  Add("/d/c.rtf", 2, 0x30);  // pages 6-7
  {
    PageDataFile f = Imf();
    // InEffect k marks each page so the renumbering can be traced: with b's pages 3-5 gone, old
    // pages 6 and 7 must come out as pages 3 and 4.
    for (int k = 1; k <= 7; ++k) f.SetEntry(k, ImfPageEntry{static_cast<std::uint8_t>(k), 0, 0, 1});
    f.Save(folder_, "Ping1.imf");
  }
  Delete(1);
  const PageDataFile f = Imf();
  ASSERT_EQ(f.PageCount(), 4);
  EXPECT_EQ(f.Entry(1).inEffect, 1);
  EXPECT_EQ(f.Entry(2).inEffect, 2);
  EXPECT_EQ(f.Entry(3).inEffect, 6);
  EXPECT_EQ(f.Entry(4).inEffect, 7);
  EXPECT_EQ(f.Page(3)[0], 0x30);
  EXPECT_EQ(f.Page(4)[0], 0x31);
  EXPECT_EQ(StringOf(ReadFile("ping1.lis")),
            "/d/a.rtf\r\n\tPage1\r\n\tPage2\r\n/d/c.rtf\r\n\tPage3\r\n\tPage4\r\n");
}

TEST_F(MainAreaConversionTest, ATimePageBehindTheDeletedFileKeepsItsMarkUnderItsNewNumber) {
  Add("/d/a.rtf", 2, 0x10);
  Add("/d/b.rtf", 2, 0x20);
  {
    MainAreaState s = State();
    // {1, 1} is b's second page, which is page 4 after a's two pages.
    SetTimePage(s, {1, 1});  // page 4
  }
  EXPECT_EQ(Screen().TimePage(), 4);
  Delete(0);
  EXPECT_EQ(list_.files[0].pages[1].text, "TimePage2");
  EXPECT_EQ(Screen().TimePage(), 2);
  // Setting the time page gave the entry {1, 1, 0, 0}, and it moved with its page from number 4 to
  // number 2.
  EXPECT_EQ(Imf().Entry(2), (ImfPageEntry{1, 1, 0, 0}));
  EXPECT_EQ(table_[2], (TPageRecord{"/d/b.rtf", 1, 0, 0}));

  // A time page in front of the deleted file keeps its number and its mark.
  Add("/d/c.rtf", 1, 0x30);
  Delete(1);
  EXPECT_EQ(Screen().TimePage(), 2);
}

TEST_F(MainAreaConversionTest, PageLimitStopsBeforeTheCountPassesMaxPagesAndAFullAreaTakesNothing) {
  Screen().SetMaxPages(5);
  Add("/d/a.rtf", 3, 1);
  // Three pages are in and the limit is 5, so only 5 − 3 = 2 of b's 4 pages fit before the sink
  // reports Full.
  const AddReport r = Add("/d/b.rtf", 4, 1);
  EXPECT_EQ(r.pagesAdded, 2);
  EXPECT_TRUE(r.pageLimitReached);
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, "最多可编辑5页内容");
  EXPECT_EQ(Imf().PageCount(), 5);

  const Bytes imf = ReadFile("Ping1.imf"), lis = ReadFile("ping1.lis");
  const TPageTable before = table_;
  // Even with no room left, the add still tells the user, which is why the count of messages grows
  // to 2.
  const AddReport full = Add("/d/c.rtf", 1, 1);
  EXPECT_EQ(full.result, AddResult::NothingAdded);
  EXPECT_EQ(prompter_.Messages().size(), 2u);
  EXPECT_EQ(list_.files.size(), 2u);  // no root without pages
  EXPECT_EQ(ReadFile("Ping1.imf"), imf);
  EXPECT_EQ(ReadFile("ping1.lis"), lis);
  EXPECT_EQ(table_, before);
}

TEST_F(MainAreaConversionTest, TheCountByteNeverWrapsWhateverMaxPagesSays) {
  Screen().SetMaxPages(300);
  // MainPageLimit clamps MaxPages into 0..255, so 300 gives 255 and −1 gives 0, and with 0 every
  // add returns NothingAdded.
  EXPECT_EQ(MainPageLimit(Screen()), 255);
  Screen().SetMaxPages(-1);
  EXPECT_EQ(MainPageLimit(Screen()), 0);
  EXPECT_EQ(Add("/d/a.rtf", 1, 1).result, AddResult::NothingAdded);
}

TEST_F(MainAreaConversionTest, ARefusedOrFailingFileLeavesEverythingAsItWas) {
  Add("/d/a.rtf", 2, 1);
  const Bytes imf = ReadFile("Ping1.imf"), lis = ReadFile("ping1.lis");
  const TPageTable before = table_;
  MainAreaState s = State();
  // The page emitted before the refusal must be dropped: when the outcome's flag is set, its text
  // is shown as a warning and nothing is written.
  const AddReport r =
      ConvertMainAreaAdd(s, "/d/tall.rtf", kImageRichText, EntryValues{}, [](MainAreaPageSink& sink) {
        sink.EmitPage(Bytes(sink.PageSize(), 7));
        return RenderOutcome{true, "欲添加文件中有字体高度大于显示主区域高度！"};
      });
  EXPECT_EQ(r.result, AddResult::Refused);
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].title, "提示");
  EXPECT_EQ(prompter_.Messages()[0].icon, MsgIcon::Warning);
  // A throw from the renderer, after it has already emitted a page, passes out of
  // ConvertMainAreaAdd unchanged.
  EXPECT_THROW(ConvertMainAreaAdd(s, "/d/bad.bmp", kImageBitmap, EntryValues{},
                                  [](MainAreaPageSink& sink) -> RenderOutcome {
                                    sink.EmitPage(Bytes(sink.PageSize(), 7));
                                    throw IoError("unreadable");
                                  }),
               IoError);
  // Neither the refusal nor the throw may have touched the file pair, the table or the list.
  EXPECT_EQ(ReadFile("Ping1.imf"), imf);
  EXPECT_EQ(ReadFile("ping1.lis"), lis);
  EXPECT_EQ(table_, before);
  EXPECT_EQ(list_.files.size(), 1u);
}

// A folder where a work file should be makes its whole write fail: the
// other file of the pair must not have been replaced either.
TEST_F(MainAreaConversionTest, AFailedWriteOfEitherFileLeavesBothAsTheyWere) {
  for (const char* blocked : {"ping1.lis", "Ping1.imf"}) {
    SCOPED_TRACE(blocked);
    std::filesystem::remove_all(Dir() / "ping1.lis");
    std::filesystem::remove_all(Dir() / "Ping1.imf");
    list_ = {};
    ResetPageTable(table_);
    Add("/d/a.rtf", 2, 1);
    Add("/d/b.rtf", 1, 5);
    const Bytes imf = ReadFile("Ping1.imf"), lis = ReadFile("ping1.lis");
    const MainFileList listBefore = list_;
    const TPageTable tableBefore = table_;
    // Replaces the work file with a folder that is not empty, so writing a file at that path
    // fails.
    auto block = [&] {
      const auto path = Dir() / blocked;
      std::filesystem::remove(path);
      std::filesystem::create_directories(path / "in the way");
    };
    auto unblock = [&](const Bytes& data) {
      std::filesystem::remove_all(Dir() / blocked);
      WriteFile(blocked, data);
    };
    const bool lisBlocked = std::string(blocked) == "ping1.lis";

    MainAreaState s = State();
    EXPECT_THROW(ConvertMainAreaAdd(s, "/d/c.rtf", kImageRichText, EntryValues{},
                                    [&](MainAreaPageSink& sink) {
                                      sink.EmitPage(Bytes(sink.PageSize(), 9));
                                      // Blocked only once rendering is under way, so the failure
                                      // falls on the writes of the pair rather than on reading
                                      // them.
                                      block();
                                      return RenderOutcome{};
                                    }),
                 IoError);
    // Only the file that was not blocked can be read back, and it must still hold its old bytes.
    if (lisBlocked)
      EXPECT_EQ(ReadFile("Ping1.imf"), imf);
    else
      EXPECT_EQ(ReadFile("ping1.lis"), lis);
    EXPECT_EQ(list_.ToLis(), listBefore.ToLis());
    EXPECT_EQ(table_, tableBefore);
    // Restores the blocked file with its old bytes so the delete below starts from the same pair.
    unblock(lisBlocked ? lis : imf);

    block();
    EXPECT_THROW(Delete(0), IoError);
    if (lisBlocked)
      EXPECT_EQ(ReadFile("Ping1.imf"), imf);
    else
      EXPECT_EQ(ReadFile("ping1.lis"), lis);
    EXPECT_EQ(list_.ToLis(), listBefore.ToLis());
    unblock(lisBlocked ? lis : imf);
  }
}

TEST_F(MainAreaConversionTest, AShortDataFileIsAnErrorThatChangesNothing) {
  Add("/d/a.rtf", 2, 1);
  Bytes imf = ReadFile("Ping1.imf");
  // Cut to 100 bytes, short of even one 128-byte page, while the list still names two pages.
  imf.resize(100);
  WriteFile("Ping1.imf", imf);
  EXPECT_THROW(Add("/d/b.rtf", 1, 1), IoError);
  EXPECT_EQ(ReadFile("Ping1.imf"), imf);
  EXPECT_EQ(list_.files.size(), 1u);
}

// Lists that disagree with their data file, as other programs, a lost data
// file or the old numbering left them. Data page k is filled with byte k and
// has InEffect k; -1 pages: no Ping1.imf at all.
struct DisagreeingCase {
  const char* what;
  const char* lis;
  int dataPages;
  // Index of the file node to delete in the loaded list.
  int deleteFile;
  const char* lisAfter;        // "" : ping1.lis erased
  std::vector<int> dataAfter;  // the old pages in their new order; empty: Ping1.imf erased
  // The screen's time page expected after the delete; 0 where no TimePage node remains.
  int timePageAfter = 0;
};

TEST_F(MainAreaConversionTest, AListThatDisagreesWithItsDataFileCanStillBeDeletedFrom) {
  // In the case where Page3 sits under two files, page 3 belongs to b, so deleting a removes only
  // pages 1 and 2 and leaves b with Page1 over old data page 3. In the case of reverse order
  // across files, deleting c reorders the data to follow the remaining nodes: {3, 1, 2}.
  const DisagreeingCase cases[] = {
      {"pages beyond the data file, the phantom file deleted",
       "/d/a.rtf\r\n\tPage1\r\n\tPage2\r\n\tPage3\r\n/d/b.rtf\r\n\tPage4\r\n",
       2,
       1,
       "/d/a.rtf\r\n\tPage1\r\n\tPage2\r\n",
       {1, 2}},
      {"pages beyond the data file, the real file deleted",
       "/d/a.rtf\r\n\tPage1\r\n\tPage2\r\n\tPage3\r\n/d/b.rtf\r\n\tPage4\r\n",
       2,
       0,
       "/d/b.rtf\r\n",
       {}},
      {"Page3 under two files: the later node owns the page",
       "/d/a.rtf\r\n\tPage1\r\n\tPage2\r\n\tPage3\r\n/d/b.rtf\r\n\tPage3\r\n",
       3,
       0,
       "/d/b.rtf\r\n\tPage1\r\n",
       {3}},
      {"Page3 under two files, the later deleted",
       "/d/a.rtf\r\n\tPage1\r\n\tPage2\r\n\tPage3\r\n/d/b.rtf\r\n\tPage3\r\n",
       3,
       1,
       "/d/a.rtf\r\n\tPage1\r\n\tPage2\r\n",
       {1, 2}},
      {"page 0 and above 255",
       "/d/a.rtf\r\n\tPage0\r\n\tPage1\r\n/d/b.rtf\r\n\tPage300\r\n\tPage2\r\n",
       2,
       0,
       "/d/b.rtf\r\n\tPage1\r\n",
       {2}},
      {"reverse order in a file: pages follow their nodes",
       "/d/a.rtf\r\n\tPage2\r\n\tPage1\r\n/d/b.rtf\r\n\tPage3\r\n",
       3,
       1,
       "/d/a.rtf\r\n\tPage1\r\n\tPage2\r\n",
       {2, 1}},
      {"reverse order across files",
       "/d/a.rtf\r\n\tPage3\r\n/d/b.rtf\r\n\tPage1\r\n\tPage2\r\n/d/c.rtf\r\n\tPage4\r\n",
       4,
       2,
       "/d/a.rtf\r\n\tPage1\r\n/d/b.rtf\r\n\tPage2\r\n\tPage3\r\n",
       {3, 1, 2}},
      {"no data file", "/d/a.rtf\r\n\tPage1\r\n/d/b.rtf\r\n\tPage2\r\n", -1, 0, "/d/b.rtf\r\n", {}},
      {"no data file, the last file deleted", "/d/a.rtf\r\n\tPage1\r\n", -1, 0, "", {}},
      {"pages no node shows stay behind the listed ones",
       "/d/a.rtf\r\n\tPage1\r\n/d/b.rtf\r\n\tPage2\r\n",
       4,
       0,
       "/d/b.rtf\r\n\tPage1\r\n",
       {2, 3, 4}},
      {"the time page keeps its mark",
       "/d/a.rtf\r\n\tPage1\r\n\tPage5\r\n/d/b.rtf\r\n\tTimePage2\r\n",
       2,
       0,
       "/d/b.rtf\r\n\tTimePage1\r\n",
       {2},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Dir() / "Ping1.imf");
    if (c.dataPages >= 0) {
      PageDataFile f({1, 0xD1, 0, 2}, 128);
      for (int k = 1; k <= c.dataPages; ++k) {
        const auto page = f.AppendPage(ImfPageEntry{static_cast<std::uint8_t>(k), 0, 0, 1});
        std::fill(page.begin(), page.end(), static_cast<std::uint8_t>(k));
      }
      f.Save(folder_, "Ping1.imf");
    }
    WriteFile("ping1.lis", std::string(c.lis));
    // Cleared first, so the expected time page can only come from the list's TimePage node, as in
    // the last case (TimePage2 there, TimePage1 after the delete).
    Screen().SetTimePage(0);
    list_ = LoadMainFileList(folder_, 0, table_);
    // Every case starts out rejected by the agreement check against the data file's real page
    // count, so the delete must cope with the disagreement itself.
    EXPECT_FALSE(MainListAgrees(list_, MainDataPageCount(folder_, 1)));

    Delete(c.deleteFile);
    EXPECT_EQ(list_.ToLis(), c.lisAfter);
    if (*c.lisAfter)
      EXPECT_EQ(StringOf(ReadFile("ping1.lis")), c.lisAfter);
    else
      EXPECT_FALSE(FileExists("ping1.lis"));
    EXPECT_EQ(Screen().TimePage(), c.timePageAfter);
    if (c.dataAfter.empty()) {
      EXPECT_FALSE(FileExists("Ping1.imf"));
    } else {
      const PageDataFile f = Imf();
      ASSERT_EQ(f.PageCount(), static_cast<int>(c.dataAfter.size()));
      for (int j = 1; j <= f.PageCount(); ++j) {
        EXPECT_EQ(f.Page(j)[0], c.dataAfter[static_cast<std::size_t>(j - 1)]) << "page " << j;
        EXPECT_EQ(f.Entry(j).inEffect, c.dataAfter[static_cast<std::size_t>(j - 1)]) << "page " << j;
      }
    }
    // New pages are numbered from what the data file really holds, so no
    // node shares a number with another.
    const int count = static_cast<int>(c.dataAfter.size());
    // Numbering restarts one past the pages the data file now holds: 1 when the delete erased it,
    // 4 after the case that keeps pages {2, 3, 4}.
    ASSERT_EQ(Add("/d/new.rtf", 1, 0x77).firstPage, count + 1);
    EXPECT_EQ(list_.files.back().pages.back().text, "Page" + std::to_string(count + 1));
    EXPECT_EQ(Imf().PageCount(), count + 1);
    std::filesystem::remove(Dir() / "ping1.lis");
  }
}

TEST_F(MainAreaConversionTest, APageTableFromAListWithoutItsDataFileGivesNewPagesTheDefaults) {
  // The table a screen switch leaves behind when ping1.lis is there but
  // Ping1.imf is not: the added page must not take another screen's effects.
  for (auto& r : table_) r = {"/other/screen.rtf", 7, 20, 9};
  WriteFile("ping1.lis", std::string("/d/a.rtf\r\n\tPage1\r\n"));
  // Loads a list whose Ping1.imf is absent, with the table still holding the other screen's
  // values.
  list_ = LoadMainFileList(folder_, 0, table_);
  Add("/d/b.rtf", 1, 5);
  EXPECT_EQ(Imf().Entry(1), (ImfPageEntry{0, 0, 0, 1}));
  EXPECT_EQ(table_[1], (TPageRecord{"/d/b.rtf", 0, 0, 1}));
}

TEST_F(MainAreaConversionTest, AScreenWithoutAMainAreaIsToldSo) {
  // Both values are cleared; the add must throw before either work file is created.
  Screen().SetHasMainArea(0);
  Screen().SetMainHeight(0);
  try {
    Add("/d/a.rtf", 1, 1);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), kNoMainAreaText);
  }
  EXPECT_FALSE(FileExists("Ping1.imf"));
  EXPECT_FALSE(FileExists("ping1.lis"));
}

TEST_F(MainAreaConversionTest, TimePageCommandsKeepNodeRecordAndEntryInStep) {
  Add("/d/a.rtf", 3, 1);
  // SignTime1 exists only so the cancel can be seen erasing it.
  WriteFile("SignTime1", "x");
  MainAreaState s = State();
  SetTimePage(s, {0, 1});
  EXPECT_EQ(list_.files[0].pages[1].text, "TimePage2");
  EXPECT_EQ(Imf().Entry(2), (ImfPageEntry{1, 1, 0, 0}));
  EXPECT_EQ(StringOf(ReadFile("ping1.lis")), "/d/a.rtf\r\n\tPage1\r\n\tTimePage2\r\n\tPage3\r\n");
  // The new time page also reaches the saved screen setup, not only the screen record in memory.
  EXPECT_EQ(ReadFile("SysSetup")[4 + ScreenField::TimePage], 2);

  // The three numbers become the entry's first, third and fourth values; the second goes back to 0
  // as the TimePage mark leaves the node.
  CancelTimePage(s, {0, 1}, 4, 10, 3, false);
  EXPECT_EQ(Screen().TimePage(), 0);
  EXPECT_EQ(list_.files[0].pages[1].text, "Page2");
  EXPECT_EQ(Imf().Entry(2), (ImfPageEntry{4, 0, 10, 3}));
  EXPECT_FALSE(FileExists("SignTime1"));
}

struct SelectionCase {
  int model;
  int timePage;
  int page;  // selected page number (of 3)
  std::optional<bool> lock;
  std::optional<bool> menuVisible;
  bool setEnabled, cancelEnabled;
  bool inMode;
};

TEST_F(MainAreaConversionTest, PageSelectionFollowsModelAndTimePage) {
  // Built directly with no data file, since ComputeMainSelection is given only the screen record,
  // the list and a page address.
  list_.files.push_back(
      {"/d/a.rtf", kImageRichText, {MainPageNode::Plain(1), MainPageNode::Plain(2), MainPageNode::Plain(3)}});
  // In the fourth row, model 3 with time page 2 and page 2 selected enables only the cancel
  // command, disables the in-mode control and shows the time tool.
  const SelectionCase cases[] = {
      {0, 0, 1, std::nullopt, std::nullopt, false, false, true},
      {1, 0, 1, true, std::nullopt, false, false, true},
      {2, 0, 1, true, true, true, false, true},
      {3, 2, 2, true, true, false, true, false},
      {4, 2, 3, true, false, false, false, true},
  };
  for (const auto& c : cases) {
    Screen().SetModel(static_cast<std::uint8_t>(c.model));
    Screen().SetTimePage(c.timePage);
    const MainSelectionView v = ComputeMainSelection(Screen(), list_, list_.FindPage(c.page));
    SCOPED_TRACE(c.model);
    EXPECT_EQ(v.page, c.page);
    // Delete stays off for every page row; only the selection of a whole file node enables it.
    EXPECT_EQ(v.deleteEnabled, false);
    EXPECT_EQ(v.lockEnabled, c.lock);
    EXPECT_EQ(v.timeMenuVisible, c.menuVisible);
    EXPECT_EQ(v.setTimeEnabled, c.setEnabled);
    EXPECT_EQ(v.cancelTimeEnabled, c.cancelEnabled);
    EXPECT_EQ(v.inModeEnabled, c.inMode);
    EXPECT_EQ(v.showTimeTool, c.timePage == c.page);
  }
  Screen().SetModel(2);
  // Page index −1 selects file 0's own node rather than one of its pages, which hides the time
  // menu and disables lock.
  const MainSelectionView file = ComputeMainSelection(Screen(), list_, {0, -1});
  EXPECT_EQ(file.deleteEnabled, true);
  EXPECT_EQ(file.lockEnabled, false);
  EXPECT_EQ(file.timeMenuVisible, false);
  EXPECT_FALSE(file.showTimeTool);
}

}  // namespace
