// Scan modes and data-flow patterns: the list of DataFlyTo.ini, the key of
// an entry, the picture, and what the record stores.
#include "settings/scan_settings.h"

#include <gtest/gtest.h>

#include "editor/screen_table.h"
#include "platform/gbk.h"
#include "platform/ini_file.h"
#include "platform/work_folder.h"
#include "support/temp_program_folder.h"

namespace {

class ScanSettingsTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    // The list file is written in GBK. The tests read Four as mode 2, Two as mode 3 and Satic,
    // with a count of 0, as mode 4, and they find no section for mode 1. Pictures exist for only
    // some entries.
    WriteFile("DataFlyTo.ini",
              Utf8ToGbk("[SixTeen]\r\nFlyToCount=2\r\n1=0.1 上下并行\r\n2=0.2 折返\r\n"
                        "[Four]\r\nFlyToCount=3\r\n1=2.1 直行\r\n2=2.5 折返\r\n3=2.10 八列\r\n"
                        "[Two]\r\nFlyToCount=3\r\n1=3.1 a\r\n2=3.2 b\r\n3=3.3 c\r\n"
                        "[Satic]\r\nFlyToCount=0\r\n"));
    for (const char* name : {"16-1.bmp", "4-1.bmp", "4-3.bmp", "2-3.bmp", "None.bmp"})
      WriteFile(std::string("Bmp Units/") + name, std::string("BM"));
    r.SetModel(4);
  }
  TScreenRecord r;
};

TEST_F(ScanSettingsTest, EntriesAreKeyedByTheirWholeNumbers) {
  // Splitting is on every dot, and matching compares whole numbers. So pattern 1 finds 2.1 at
  // index 0 and pattern 10 finds 2.10 at index 2, never a prefix.
  EXPECT_EQ(SplitScanItem("2.10 八列"), (std::vector<std::string>{"2", "10"}));
  EXPECT_EQ(SplitScanItem("1.2.3"), (std::vector<std::string>{"1", "2", "3"}));
  const auto four = DataFlowList(folder_, 2);
  ASSERT_EQ(four.size(), 3u);
  EXPECT_EQ(FindPatternItem(2, 1, four), 0) << "2.1 is not 2.10";
  EXPECT_EQ(FindPatternItem(2, 10, four), 2);
  EXPECT_EQ(FindPatternItem(2, 7, four), -1);
  // No key comes from the placeholder, from a part that is not a number, or from an entry without
  // a dot.
  EXPECT_FALSE(ScanKeyOf(kNoPattern));
  EXPECT_FALSE(ScanKeyOf("a.1 x"));
  EXPECT_FALSE(ScanKeyOf("2 x"));
  // Missing keys read as "暂无"; a count of 0 gives an empty list, a
  // missing section one entry.
  EXPECT_TRUE(DataFlowList(folder_, 4).empty());
  EXPECT_EQ(DataFlowList(folder_, 1), (std::vector<std::string>{kNoPattern}));
}

TEST_F(ScanSettingsTest, ChoosingAModeAndAPatternStoresWhatTheEntryCarries) {
  // "1/4": the Four list, picture 4-1, the scan-mode number of its first
  // entry; the pattern is left.
  r.SetDataFlowPattern(9);
  ApplyScanMode(r, folder_, 2);
  EXPECT_EQ(r.ScanMode(), 2);
  EXPECT_EQ(r.DataFlowPattern(), 9);
  EXPECT_EQ(ScanPictureName(folder_, 2, 1), "Bmp Units/4-1.bmp");
  // The third entry of "1/2" shows 2-3.bmp.
  const auto two = DataFlowList(folder_, 3);
  // The pattern stored is the entry's own key 3.3, not its list index 2.
  ApplyScanPattern(r, two, 2);
  EXPECT_EQ(r.ScanMode(), 3);
  EXPECT_EQ(r.DataFlowPattern(), 3);
  EXPECT_EQ(ScanPictureName(folder_, 3, 3), "Bmp Units/2-3.bmp");
  // Without 2-2.bmp in the folder, the name falls back to None.bmp.
  EXPECT_EQ(ScanPictureName(folder_, 3, 2), "Bmp Units/None.bmp");
  // "暂无" stores nothing.
  ApplyScanPattern(r, {kNoPattern}, 0);
  // Mode 1's list holds only the placeholder, which has no key, so the mode stays 3.
  ApplyScanMode(r, folder_, 1);
  EXPECT_EQ(r.ScanMode(), 3);
  EXPECT_EQ(r.DataFlowPattern(), 3);
}

TEST_F(ScanSettingsTest, TheDisplayFindsTheStoredPatternOrTakesTheFirst) {
  r.SetScanMode(2);
  r.SetDataFlowPattern(10);
  ScanView v = ShowScanSettings(r, folder_);
  EXPECT_EQ(v.mode, 2);
  EXPECT_EQ(v.chosen, 2);
  // The picture follows the position in the list, not the pattern number: pattern 10 is the third
  // entry, which gives 4-3.bmp.
  EXPECT_EQ(v.picture, "Bmp Units/4-3.bmp");
  EXPECT_EQ(r.DataFlowPattern(), 10);

  r.SetDataFlowPattern(7);  // not in the list
  v = ShowScanSettings(r, folder_);
  EXPECT_EQ(v.chosen, 0);
  // An unmatched pattern is replaced by the first entry's pattern, 1 from 2.1, and written back to
  // the record.
  EXPECT_EQ(r.DataFlowPattern(), 1);
  EXPECT_EQ(v.picture, "Bmp Units/4-1.bmp");

  r.SetScanMode(5);
  // A mode with no list shows -1 and leaves the record's pattern alone.
  EXPECT_EQ(ShowScanSettings(r, folder_).mode, -1);
  EXPECT_EQ(r.DataFlowPattern(), 1);
}

TEST(DeliveredScanPatterns, EveryEntryCarriesItsModeAndPatternAndHasAPicture) {
  // Checks the delivered data folder. For modes 0 to 4, the entry at position k must carry the key
  // mode.k+1, have a description and point to a bitmap that starts with BM.
  const WorkFolder data(std::filesystem::path(TV_SOURCE_DIR) / "data");
  ASSERT_TRUE(data.Exists("Bmp Units/None.bmp"));
  for (int mode = 0; mode < 5; ++mode) {
    const auto items = DataFlowList(data, mode);
    ASSERT_FALSE(items.empty()) << mode;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const auto key = ScanKeyOf(items[k]);
      ASSERT_TRUE(key) << items[k];
      EXPECT_EQ(key->scanMode, mode);
      EXPECT_EQ(key->pattern, static_cast<int>(k) + 1);
      EXPECT_NE(items[k].find(' '), std::string::npos) << "a description follows the key";
      const std::string picture = ScanPictureName(data, mode, static_cast<int>(k) + 1);
      EXPECT_NE(picture, "Bmp Units/None.bmp") << items[k];
      EXPECT_EQ(data.ReadHeadIfExists(picture, 2), (Bytes{'B', 'M'}));
    }
  }
}

}  // namespace
