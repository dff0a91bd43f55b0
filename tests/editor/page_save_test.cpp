/*
 * Tests for saving an edited page picture back into its Ping<n>.imf file. The fixture sets up two
 * 64 × 16 one-colour screens and writes Ping files whose page k is all k. It also offers a
 * ScreenLookup for screens 0 and 1. SaveEditedPage checks the page against the file and writes
 * only that page's bytes. SaveCanvasEdits saves a PageCanvasModel's page to the screen and page it
 * was shown with, and ConfirmSaveImageEdits asks first and, on Cancel, brings back the stored
 * page.
 */
#include "editor/page_save.h"

#include <gtest/gtest.h>

#include "editor/page_codec.h"
#include "editor/page_file.h"
#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "platform/work_folder.h"
#include "support/temp_program_folder.h"

namespace {

// Screens 1 and 2: 64 × 16, one colour, model 3 (rows in order), so S = 128.
class PageSaveTest : public TempProgramFolderTest {
 protected:
  // Both screens are identical, so one page is 64 × 16 / 8 = 128 bytes on either.
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    for (TScreenRecord* s : {&screens[0], &screens[1]}) {
      *s = DefaultScreenRecord();
      s->SetModel(3);
      s->SetColourMode(1);
      s->SetWidth(64);
      s->SetMainWidth(64);
      s->SetMainHeight(16);
    }
  }
  // Ping<n>.imf of `count` pages; page k's bytes are all k.
  Bytes WritePages(int n, int count, std::size_t pageSize = 128) {
    // Head {n, 0xD1, 0, main area}; every entry is {2, 255, 0, 0}.
    PageDataFile f({static_cast<std::uint8_t>(n), 0xD1, 0, kAreaKindMain}, pageSize);
    for (int k = 1; k <= count; ++k) {
      auto page = f.AppendPage({2, 255, 0, 0});
      std::fill(page.begin(), page.end(), static_cast<std::uint8_t>(k));
    }
    // The bytes are also returned, so a test can check that a save left the file unchanged.
    WriteFile(WorkFiles::PingImf(n), f.ToBytes());
    return f.ToBytes();
  }
  ScreenLookup Lookup() {
    // Indices outside 0..1 give nullptr, as for a screen that does not exist.
    return [this](int i) -> const TScreenRecord* { return i >= 0 && i < 2 ? &screens[i] : nullptr; };
  }
  // A picture of the main area with one red pixel at (x, y).
  static PagePixels Dot(int x, int y) {
    PagePixels p(64, 16);
    p.Set(x, y, kLedRed);
    return p;
  }

  WorkFolder folder{Dir()};
  TScreenRecord screens[2];
};

TEST_F(PageSaveTest, WritesExactlyThePagesBytes) {
  const Bytes before = WritePages(1, 5);
  // 6 bytes of head, count and end, 5 × 4 entry bytes and five 128-byte pages: 666.
  ASSERT_EQ(before.size(), 6u + 20 + 5 * 128);
  // Page 3 of screen 0 starts at 5 + 20 + 2 × 128 = 281 and ends at 408.
  const auto r = SaveEditedPage(folder, screens[0], 0, 3, Dot(0, 0), true);
  EXPECT_EQ(r.status, PageSaveStatus::Written);
  const Bytes after = ReadFile("Ping1.imf");
  ASSERT_EQ(after.size(), before.size());
  Bytes page(128, 0xFF);
  page[0] = 0x7F;  // the leftmost LED of row 0 lit
  // The save touches neither the head, the entries nor the other pages.
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i >= 281 && i <= 408) {
      EXPECT_EQ(after[i], page[i - 281]) << i;
    } else {
      EXPECT_EQ(after[i], before[i]) << i;
    }
  }
}

TEST_F(PageSaveTest, ChecksThePageAgainstTheFileBeforeWriting) {
  struct Case {
    const char* what;
    int pages;
    std::size_t pageSize;
    int page;
    bool modified;
    PageSaveStatus status;
  };
  // A file of 256-byte pages mismatches the screen's 128; page 3 of two pages and page 1 of none
  // are both outside the file.
  const Case cases[] = {
      {"not modified", 5, 128, 3, false, PageSaveStatus::NotModified},
      {"page beyond C", 2, 128, 3, true, PageSaveStatus::PageNotInFile},
      {"no page", 5, 128, 0, true, PageSaveStatus::NoPage},
      {"another page size", 5, 256, 3, true, PageSaveStatus::SizeMismatch},
      {"no pages", 0, 128, 1, true, PageSaveStatus::PageNotInFile},
  };
  for (const Case& c : cases) {
    const Bytes before = WritePages(1, c.pages, c.pageSize);
    const auto r = SaveEditedPage(folder, screens[0], 0, c.page, Dot(1, 1), c.modified);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(ReadFile("Ping1.imf"), before) << c.what;
    // Every refusal has a message; only NotModified gives empty text.
    EXPECT_EQ(SaveRefusalText(r).empty(), c.status == PageSaveStatus::NotModified) << c.what;
  }
  // Screen index 1 has no Ping2.imf: NoFile, and the save does not create one.
  const auto r = SaveEditedPage(folder, screens[0], 1, 1, Dot(1, 1), true);
  EXPECT_EQ(r.status, PageSaveStatus::NoFile);
  EXPECT_EQ(SaveRefusalText(r), "请先加载主区域数据文件 ");
  EXPECT_FALSE(FileExists("Ping2.imf"));
}

TEST_F(PageSaveTest, SavesToThePageOfTheScreenItWasEditedOn) {
  const Bytes one = WritePages(1, 3);
  WritePages(2, 3);
  PageCanvasModel canvas;
  canvas.ShowPage(Dot(5, 0), {1, 2});  // page 2 of screen 2
  canvas.SetImageModified(true);
  // The canvas keeps the page reference it was shown with, so the save goes to Ping2.imf page 2,
  // clears the modified flag and leaves Ping1.imf as written.
  const auto r = SaveCanvasEdits(canvas, folder, Lookup());
  EXPECT_TRUE(r.Saved());
  EXPECT_FALSE(canvas.Modified());
  EXPECT_EQ(ReadFile("Ping1.imf"), one);
  const auto picture = ReadPagePicture(folder, screens[1], 1, 2);
  ASSERT_TRUE(picture);
  EXPECT_EQ(*picture, Dot(5, 0));
}

TEST_F(PageSaveTest, ASaveThatCannotBeMadeKeepsTheEdits) {
  // A time page's edits are written like any other page's; without the
  // file they stay modified.
  PageCanvasModel canvas;
  // Page 4 of screen 0; hollowing the whole selection marks the canvas modified.
  canvas.ShowPage(Dot(0, 0), {0, 4});
  canvas.SelectAll();
  canvas.Decorate(Decoration::Hollow);
  const auto r = SaveCanvasEdits(canvas, folder, Lookup());
  EXPECT_EQ(r.status, PageSaveStatus::NoFile);
  EXPECT_TRUE(canvas.Modified());
  EXPECT_FALSE(canvas.Floating());  // dropped, pasted
  // Once the file exists, the same canvas saves and the stored page decodes to exactly what the
  // canvas shows.
  WritePages(1, 5);
  EXPECT_TRUE(SaveCanvasEdits(canvas, folder, Lookup()).Saved());
  EXPECT_EQ(*ReadPagePicture(folder, screens[0], 0, 4), canvas.Page());
}

TEST_F(PageSaveTest, ConfirmOkSavesAndCancelRestoresTheStoredPage) {
  WritePages(1, 3);
  const PagePixels stored = *ReadPagePicture(folder, screens[0], 0, 2);
  PageCanvasModel canvas;
  // Reloads the canvas from the file for the given reference.
  const auto redecode = [&](const CanvasPageRef& ref) {
    canvas.ShowPage(*ReadPagePicture(folder, screens[static_cast<std::size_t>(ref.screenIndex)],
                                     ref.screenIndex, ref.page),
                    ref);
  };
  canvas.ShowPage(stored, {0, 2});
  canvas.SelectAll();
  canvas.Decorate(Decoration::Hollow);
  // The next question is answered Cancel: the hollowed selection is thrown away, the stored page
  // shown unmodified and the file untouched.
  prompter_.Answer(MsgAnswer::Cancel);
  ConfirmSaveImageEdits(canvas, folder, Lookup(), prompter_, redecode);
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].title, "保存");
  EXPECT_EQ(prompter_.Messages()[0].text, "是否保存对文件修改?");
  EXPECT_EQ(canvas.Page(), stored);
  EXPECT_FALSE(canvas.Floating());
  EXPECT_FALSE(canvas.Modified());
  EXPECT_EQ(*ReadPagePicture(folder, screens[0], 0, 2), stored);

  canvas.MutablePage().Set(9, 9, kLedRed);
  canvas.SetImageModified(true);
  // Ok saves and shows the page again from the file, so the red pixel survives in both.
  prompter_.Answer(MsgAnswer::Ok);
  ConfirmSaveImageEdits(canvas, folder, Lookup(), prompter_, redecode);
  EXPECT_EQ(canvas.Page().At(9, 9), kLedRed);  // shown again from the file, which holds it
  EXPECT_EQ(ReadPagePicture(folder, screens[0], 0, 2)->At(9, 9), kLedRed);
  EXPECT_FALSE(canvas.Modified());

  // Nothing modified: no question, a selection goes unpasted.
  prompter_.Clear();
  canvas.SelectAll();
  ConfirmSaveImageEdits(canvas, folder, Lookup(), prompter_, redecode);
  EXPECT_TRUE(prompter_.Messages().empty());
  // SelectAll lifted the page into a selection that was not pasted back, so the page under it is
  // blank.
  EXPECT_EQ(canvas.Page(), PagePixels(64, 16));
}

}  // namespace
