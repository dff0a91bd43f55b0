/*
 * Tests the main file list. ToLis and FromLis turn it into CRLF lines and back, with a tab for
 * each level below a root. SourceKindOfPath and FromLis choose picture and source kinds from
 * extensions regardless of case. LoadMainFileList reads a list file and a data file from a
 * temporary program folder and rewrites a page table from them. The tests show that index 1 reads
 * ping2.lis and Ping2.imf, and index 0 reads the files numbered 1.
 */
#include "editor/main_file_list.h"

#include <gtest/gtest.h>

#include "editor/work_files.h"
#include "support/temp_program_folder.h"

namespace {

// Two roots: a rich-text file with pages 1 to 3, and a bitmap with page 4, so the serialised form
// has both levels.
MainFileList TwoFiles() {
  MainFileList list;
  list.files.push_back({"D:\\a.rtf",
                        kImageRichText,
                        {MainPageNode::Plain(1), MainPageNode::Plain(2), MainPageNode::Plain(3)}});
  list.files.push_back({"D:\\b.bmp", kImageBitmap, {MainPageNode::Plain(4)}});
  return list;
}

TEST(MainFileListTest, LisHoldsOneLinePerNodeWithTabsForTheLevel) {
  // Each root is its path on its own line, each page is a tab and PageN, and every line ends in
  // CRLF, the last one included.
  EXPECT_EQ(TwoFiles().ToLis(), "D:\\a.rtf\r\n\tPage1\r\n\tPage2\r\n\tPage3\r\nD:\\b.bmp\r\n\tPage4\r\n");
}

TEST(MainFileListTest, LoadedPicturesComeFromExtensionsWithoutRegardToCaseAndFromTheLevel) {
  const MainFileList list = MainFileList::FromLis(
      "D:\\a.RtF\r\n\tPage1\r\n\tTimePage2\r\nD:\\B.BMP\r\n\tPage3\r\nD:\\t.Bls\r\n\tPage4\r\n"
      // A root whose text looks like a page is still a root: levels decide.
      "/docs/Page9\r\n\tPage5\r\n");
  // Four roots, because only a leading tab makes a line a page, whatever its text says.
  ASSERT_EQ(list.files.size(), 4u);
  EXPECT_EQ(list.files[0].image, kImageRichText);
  // The TimePage prefix gives the time-page picture, yet Number still reads the 2 after it.
  EXPECT_EQ(list.files[0].pages[1].image, kImageTimePage);
  EXPECT_EQ(list.files[0].pages[1].Number(), 2);
  EXPECT_EQ(list.files[1].image, kImageBitmap);
  EXPECT_EQ(list.files[2].image, kImageTable);
  EXPECT_EQ(list.files[3].text, "/docs/Page9");
  EXPECT_EQ(list.files[3].pages[0].Number(), 5);
  // Nine nodes: four roots plus five pages.
  EXPECT_EQ(list.NodeCount(), 9);
  EXPECT_EQ(list.TimePageNumber(), 2);
}

TEST(MainFileListTest, SourceKindFollowsTheExtension) {
  EXPECT_EQ(SourceKindOfPath("/x/a.RTF"), MainSourceKind::RichText);
  EXPECT_EQ(SourceKindOfPath("/x/a.Doc"), MainSourceKind::Word);
  EXPECT_EQ(SourceKindOfPath("/x/a.docx"), MainSourceKind::Word);
  EXPECT_EQ(SourceKindOfPath("/x/a.bmp"), MainSourceKind::Bitmap);
  EXPECT_EQ(SourceKindOfPath("/x/a.png"), MainSourceKind::Bitmap);
  EXPECT_EQ(SourceKindOfPath("/x/a.bls"), MainSourceKind::Table);
  // The dot in the folder name is not an extension, so a path with no extension falls back to rich
  // text.
  EXPECT_EQ(SourceKindOfPath("/x.d/readme"), MainSourceKind::RichText);
}

class LoadMainFileListTest : public TempProgramFolderTest {};

TEST_F(LoadMainFileListTest, PageTableTakesTheEntriesOfRichTextAndBitmapPagesAndResetsTheRest) {
  WriteFile("ping2.lis",
            "D:\\a.rtf\r\n\tPage1\r\n\tPage2\r\nD:\\t.bls\r\n\tPage3\r\nD:\\b.bmp\r\n\tPage4\r\n");
  // Four 8-byte pages: 5 + 16 + 32 + 1 bytes.
  Bytes imf;
  imf.reserve(21 + 32 + 1);
  imf.assign({2, 0xD1, 0, 2, 4, 3, 255, 7, 9, 4, 255, 8, 10, 5, 255, 9, 11, 6, 0, 10, 12});
  imf.resize(imf.size() + 32, 0xFF);
  imf.push_back(0xAA);
  WriteFile("Ping2.imf", imf);
  TPageTable table;
  // Every record is filled with a marker, so the checks below can tell which records the load
  // rewrote, kept or reset.
  for (auto& r : table) r = {"old", 9, 9, 9};

  const MainFileList list = LoadMainFileList(folder_, 1, table);
  ASSERT_EQ(list.files.size(), 3u);
  EXPECT_EQ(table[1], (TPageRecord{"D:\\a.rtf", 3, 7, 9}));
  EXPECT_EQ(table[2], (TPageRecord{"D:\\a.rtf", 4, 8, 10}));
  EXPECT_EQ(table[3], (TPageRecord{"old", 9, 9, 9}));  // table pages are not remembered
  EXPECT_EQ(table[4], (TPageRecord{"D:\\b.bmp", 6, 10, 12}));
  // Records past the listed pages are reset to the default, up to the last index, 255.
  EXPECT_EQ(table[5], TPageRecord{});
  EXPECT_EQ(table[255], TPageRecord{});
}

TEST_F(LoadMainFileListTest, WithoutAListOrWithoutTheDataFileEveryRecordIsReset) {
  // The records of the screen shown before must not reach this one: the
  // next page added would take their effects.
  TPageTable table;
  for (auto& r : table) r = {"old", 9, 9, 9};
  // No ping1.lis exists yet, so the list comes back empty.
  EXPECT_TRUE(LoadMainFileList(folder_, 0, table).Empty());
  EXPECT_EQ(table[1], TPageRecord{});
  EXPECT_EQ(table[255], TPageRecord{});

  for (auto& r : table) r = {"old", 9, 9, 9};
  WriteFile("ping1.lis", "D:\\a.rtf\r\n\tPage1\r\n");
  // The list loads its page even without a data file, but no record keeps the marker.
  EXPECT_EQ(LoadMainFileList(folder_, 0, table).PageCount(), 1);
  EXPECT_EQ(table[1], TPageRecord{});
  EXPECT_EQ(table[255], TPageRecord{});

  // A data file too short to hold its count holds no page either.
  for (auto& r : table) r = {"old", 9, 9, 9};
  WriteFile("Ping1.imf", Bytes{1, 0xD1});
  LoadMainFileList(folder_, 0, table);
  EXPECT_EQ(table[1], TPageRecord{});
}

TEST_F(LoadMainFileListTest, SourceNameIsCutTo70BytesWithoutSplittingACharacter) {
  std::string path = std::string(69, 'a') + "\xC4\xE3.rtf";  // the GBK character spans bytes 70 and 71
  WriteFile("ping1.lis", path + "\r\n\tPage1\r\n");
  Bytes imf = {1, 0xD1, 0, 2, 1, 0, 0, 0, 1, 0xFF, 0xAA};
  WriteFile("Ping1.imf", imf);
  TPageTable table;
  LoadMainFileList(folder_, 0, table);
  // Cutting at 70 bytes would keep half of the two-byte character, so the name stops at 69.
  EXPECT_EQ(table[1].SourceName, std::string(69, 'a'));
}

}  // namespace
