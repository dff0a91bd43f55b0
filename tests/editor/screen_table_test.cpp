/*
 * Tests reading and writing SysSetup through the load, save and single-record rewrite functions.
 * The file is a 4-byte header of two little-endian 16-bit indexes (last used screen, current
 * screen) followed by fixed-size screen records. A missing file is replaced by one default screen.
 * A damaged one raises IoError and leaves the document's table, its indexes and the file as they
 * were. The tests also check the defaults of a fresh record, which sizes the loader refuses, and
 * that each ScreenDocument holds its own table.
 */
#include "editor/screen_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "editor/screen_document.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "support/temp_program_folder.h"

namespace {

// Records of `fill` bytes with model i % 5 and a 256 x 128 screen (any other
// size a fill gives is one no card has).
Bytes SysSetupOf(std::uint16_t last, std::uint16_t current, std::size_t records, std::uint8_t fill = 0) {
  // The header values are written as given, so a test can make them disagree with the number of
  // records actually present.
  Bytes b(4 + records * kScreenRecordSize, fill);
  PutU16LE(b, 0, last);
  PutU16LE(b, 2, current);
  for (std::size_t i = 0; i < records; ++i) {
    const std::size_t at = 4 + i * kScreenRecordSize;
    b[at] = static_cast<std::uint8_t>(i % 5);
    PutI32LE(b, at + ScreenField::Width, 256);
    PutI32LE(b, at + ScreenField::Height, 128);
    PutI32LE(b, at + ScreenField::MainWidth, 256);
    PutI32LE(b, at + ScreenField::MainHeight, 128);
  }
  return b;
}

// The same file with one size field of record `record` set to `value`.
Bytes WithSize(Bytes file, std::size_t record, std::size_t field, std::int32_t value) {
  // Only the one 32-bit little-endian field changes; the rest of the file is kept.
  PutI32LE(file, 4 + record * kScreenRecordSize + field, value);
  return file;
}

}  // namespace

class ScreenTableTest : public TempProgramFolderTest {
 protected:
  void SetUp() override { TempProgramFolderTest::SetUp(); }

  ScreenDocument doc;
};

TEST_F(ScreenTableTest, FirstStartWritesTheDefaultScreenAndItsFiles) {
  // No SysSetup exists yet, so the load writes one default screen and the SetPIng1 file.
  LoadScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
  EXPECT_EQ(doc.LastScreenIndex, 0);
  const TScreenRecord& r = doc.ScreenTable[0];
  EXPECT_EQ(GbkToUtf8(r.Name()), "显示屏");
  EXPECT_EQ(r.Model(), 2);
  EXPECT_EQ(r.Width(), 256);
  EXPECT_EQ(r.Height(), 128);
  EXPECT_EQ(r.MainHeight(), 128);
  EXPECT_EQ(r.ColourMode(), 1);
  EXPECT_EQ(r.CommType(), kCommRS232);
  EXPECT_EQ(r.ComPort(), 1);
  EXPECT_EQ(r.BaudRate(), 9600);
  EXPECT_EQ(r.HasMainArea(), 1);
  EXPECT_EQ(r.MaxPages(), 111);
  EXPECT_EQ(r.Brightness(), 15);
  EXPECT_EQ(r.TimedPowerEnabled(), 1);
  EXPECT_EQ(ReadFile("SetPIng1"),
            (Bytes{0x01, 0xC1, 0x08, 0x01, 0x00, 0x00, 0x80, 0x01, 0x04, 0x01, 0xFF, 0xAA}));
  const Bytes sys = ReadFile("SysSetup");
  // 392 bytes is the 4-byte header plus one record, so a record is 388 bytes. The all-zero header
  // names screen 0 as both last and current.
  ASSERT_EQ(sys.size(), 392u);
  EXPECT_EQ(Bytes(sys.begin(), sys.begin() + 4), (Bytes{0, 0, 0, 0}));
  EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), sys.begin() + 4));
}

TEST_F(ScreenTableTest, LoadsAllRecordsOfA64ScreenFileAndReadsTheHeaderUnsigned) {
  const Bytes file = SysSetupOf(63, 7, 64);
  // 4 + 64 × 388 = 24836.
  ASSERT_EQ(file.size(), 24836u);
  WriteFile("syssetup", file);
  LoadScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
  EXPECT_EQ(doc.LastScreenIndex, 63);
  EXPECT_EQ(doc.CurrentScreenIndex, 7);
  EXPECT_EQ(doc.ScreenTable[63].Model(), 63 % 5);

  // A current index beyond the records is no damage: the file loads whole,
  // as screen 1 current, and is not rewritten.
  const Bytes beyond = SysSetupOf(1, 5, 2);
  WriteFile("syssetup", beyond);
  LoadScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
  EXPECT_EQ(doc.LastScreenIndex, 1);
  // Index 5 does not exist among 2 records, so the current screen falls back to index 0.
  EXPECT_EQ(doc.CurrentScreenIndex, 0);
  EXPECT_EQ(doc.ScreenTable[1].Model(), 1);
  EXPECT_EQ(ReadFile("syssetup"), beyond);

  // FF FF is 65,535 records' worth, not -1: far more than the table holds.
  WriteFile("syssetup", SysSetupOf(0xFFFF, 0, 1));
  EXPECT_THROW(LoadScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable),
               IoError);
}

TEST_F(ScreenTableTest, RefusedFilesLeaveTableIndexesAndFileUntouched) {
  struct Case {
    const char* what;
    Bytes file;
  };
  // The header claims 3 records (last index 2), but the file lacks the final byte of the third.
  Bytes shortByOne = SysSetupOf(2, 0, 3);
  shortByOne.pop_back();
  const std::vector<Case> cases = {
      {"shorter than the header", Bytes{1, 0}},
      {"fewer records than claimed", shortByOne},
      {"more records than the table holds", SysSetupOf(128, 0, 129)},
      // Sizes no model can have: each would size the screen's pictures.
      {"width 2147483647", WithSize(SysSetupOf(2, 0, 3), 1, ScreenField::Width, 2147483647)},
      {"0 x 65535",
       WithSize(WithSize(SysSetupOf(2, 0, 3), 2, ScreenField::Width, 0), 2, ScreenField::Height, 65535)},
      {"negative height", WithSize(SysSetupOf(2, 0, 3), 0, ScreenField::Height, -16)},
      {"4096 x 512: beyond every pixel limit",
       WithSize(WithSize(SysSetupOf(2, 0, 3), 0, ScreenField::Width, 4096), 0, ScreenField::Height, 512)},
      {"main width beyond the widest", WithSize(SysSetupOf(2, 0, 3), 1, ScreenField::MainWidth, 1 << 20)},
      {"main height beyond the highest", WithSize(SysSetupOf(2, 0, 3), 1, ScreenField::MainHeight, 513)},
  };
  for (const auto& c : cases) {
    // Screens 0 and 1 get models 4 and 3 before each case, so any partial load would show as a
    // difference from `before`.
    doc.ScreenTable = TScreenTable{};
    doc.ScreenTable[0].SetModel(4);
    doc.ScreenTable[1].SetModel(3);
    doc.LastScreenIndex = 1;
    doc.CurrentScreenIndex = 1;
    const TScreenTable before = doc.ScreenTable;
    WriteFile("SysSetup", c.file);
    try {
      LoadScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const IoError& e) {
      // The message carries the full path of SysSetup before the reason, so only its start is
      // checked.
      EXPECT_THAT(e.what(),
                  testing::StartsWith("屏幕参数文件 " + folder_.PathOf("SysSetup").string() + " 已损坏: "))
          << c.what;
    }
    EXPECT_EQ(doc.ScreenTable, before) << c.what;
    EXPECT_EQ(doc.LastScreenIndex, 1) << c.what;
    EXPECT_EQ(doc.CurrentScreenIndex, 1) << c.what;
    EXPECT_EQ(ReadFile("SysSetup"), c.file) << c.what;
  }
}

TEST_F(ScreenTableTest, SizesSomeModelAllowsAreKeptAsStored) {
  // Whatever the record's own model: the parameter dialog, not the load,
  // holds a screen to its model.
  struct Case {
    std::int32_t width, height, mainWidth, mainHeight;
  };
  // Main heights of -16 and 0 are kept, although a negative screen height is refused in the test
  // above. Likewise 4096 x 256 and 2048 x 512 load, while 4096 x 512 does not.
  for (const Case c : {Case{4096, 256, 4096, 256}, Case{2048, 512, 2048, 480}, Case{32, 16, 32, 16},
                       Case{16, 16, 16, -16}, Case{256, 16, 256, 0}}) {
    const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
    Bytes file = SysSetupOf(0, 0, 1);
    file = WithSize(file, 0, ScreenField::Width, c.width);
    file = WithSize(file, 0, ScreenField::Height, c.height);
    file = WithSize(file, 0, ScreenField::MainWidth, c.mainWidth);
    file = WithSize(file, 0, ScreenField::MainHeight, c.mainHeight);
    WriteFile("SysSetup", file);
    ASSERT_NO_THROW(LoadScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable))
        << what;
    EXPECT_EQ(doc.ScreenTable[0].Width(), c.width) << what;
    EXPECT_EQ(doc.ScreenTable[0].MainHeight(), c.mainHeight) << what;
    // Loading an accepted file does not rewrite it.
    EXPECT_EQ(ReadFile("SysSetup"), file) << what;
  }
}

TEST_F(ScreenTableTest, SaveWritesExactlyTheUsedRecords) {
  for (int i = 0; i < kScreenSlots; ++i)
    doc.ScreenTable[static_cast<std::size_t>(i)].SetModel(static_cast<std::uint8_t>(i % 5));
  // Last index 2 means three records are written, whatever the other slots hold.
  SaveScreenSetup(folder_, 2, 1, doc.ScreenTable);
  const Bytes sys = ReadFile("SysSetup");
  ASSERT_EQ(sys.size(), 4 + 3 * kScreenRecordSize);
  EXPECT_EQ(GetU16LE(sys, 0), 2);
  EXPECT_EQ(GetU16LE(sys, 2), 1);
  // Record 2 starts at 4 + 2 × 388, and its first byte is the model, set to 2 % 5.
  EXPECT_EQ(sys[4 + 2 * kScreenRecordSize], 2);
}

TEST_F(ScreenTableTest, RewriteOfRecordFiveTouchesOnlyItsBytes) {
  WriteFile("SysSetup", SysSetupOf(9, 0, 10, 0x11));
  LoadScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
  const Bytes before = ReadFile("SysSetup");
  doc.ScreenTable[5].bytes.fill(0xEE);
  doc.ScreenTable[4].bytes.fill(0x44);  // changed in memory, but not rewritten
  RewriteScreenRecord(folder_, doc.ScreenTable, 5);
  const Bytes after = ReadFile("SysSetup");
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Record 5 spans 4 + 5 × 388 = 1944 through 1944 + 387 = 2331.
    const bool inRecord = i >= 1944 && i <= 2331;
    EXPECT_EQ(after[i], inRecord ? 0xEE : before[i]) << "byte " << i;
    // Stops at the first wrong byte so that one failure does not print hundreds of lines.
    if (after[i] != (inRecord ? 0xEE : before[i])) break;
  }
}

TEST_F(ScreenTableTest, RewriteWithoutSysSetupFails) {
  // With no file to patch, the rewrite throws and does not create one.
  EXPECT_THROW(RewriteScreenRecord(folder_, doc.ScreenTable, 0), IoError);
  EXPECT_FALSE(FileExists("SysSetup"));
}

TEST_F(ScreenTableTest, TwoDocumentsSideBySideShareNothing) {
  WriteFile("SysSetup", SysSetupOf(9, 3, 10, 0x11));
  ScreenDocument other;
  LoadScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
  EXPECT_EQ(doc.LastScreenIndex, 9);
  EXPECT_EQ(other.LastScreenIndex, 0);
  EXPECT_EQ(other.CurrentScreenIndex, 0);
  // A fresh document starts with both indexes at 0 and an all-zero table, untouched by the other
  // document's load.
  EXPECT_EQ(other.ScreenTable, TScreenTable{});

  other.CurrentInEffect = 7;
  other.PageTable[1].SourceName = "a.bmp";
  other.ScreenTable[5] = DefaultScreenRecord();
  other.ScreenTable[5].SetModel(4);
  EXPECT_EQ(doc.CurrentInEffect, 0);
  EXPECT_TRUE(doc.PageTable[1].SourceName.empty());
  EXPECT_NE(doc.ScreenTable[5].Model(), 4);
  // Screen 9 counts as stored only in the document whose loaded header gave last index 9.
  EXPECT_TRUE(doc.IsStoredScreen(9));
  EXPECT_FALSE(other.IsStoredScreen(9));

  // A rewrite writes the record of the document it is given.
  RewriteScreenRecord(folder_, other.ScreenTable, 5);
  LoadScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
  EXPECT_EQ(doc.ScreenTable[5], other.ScreenTable[5]);
  // Record 4 in the file still holds the 0x11 fill, unlike the zeroed record in `other`.
  EXPECT_NE(doc.ScreenTable[4], other.ScreenTable[4]);
}

TEST(ScreenRecord, TextFieldsAreReadUpToTheirRoomAndCutWhole) {
  TScreenRecord r;
  r.bytes[ScreenField::IPAddress] = 200;  // damaged length byte
  for (int i = 0; i < 15; ++i) r.bytes[ScreenField::IPAddress + 1 + i] = '1';
  // The length byte 200 exceeds the field's room, so the read stops at 15 bytes.
  EXPECT_EQ(r.IPAddress(), std::string(15, '1'));
  r.SetAutoTimeCheck(Utf8ToGbk("1显示"));  // 5 bytes fit, a sixth would split
  // In GBK, "1显示" is 1 + 2 + 2 = 5 bytes, exactly the room.
  EXPECT_EQ(r.AutoTimeCheck(), Utf8ToGbk("1显示"));
  r.SetAutoTimeCheck(Utf8ToGbk("12显示"));
  // "12显示" needs 6 bytes. Its last double-byte character would not fit whole, so it is dropped and
  // 4 bytes remain.
  EXPECT_EQ(r.AutoTimeCheck(), Utf8ToGbk("12显"));
  // Neither write puts anything into the ReplyPending byte.
  EXPECT_EQ(r.bytes[ScreenField::ReplyPending], 0);
}

TEST(ScreenRecord, ParameterFrameFollowsTheModel) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetModel(0);
  r.SetWidth(320);
  r.SetHeight(96);
  r.SetColourMode(2);
  r.SetMemoryKB(2048);
  // The whole 12-byte frame is compared, so a field at the wrong offset or in the wrong byte order
  // fails.
  EXPECT_EQ(ScreenParameterFrame(r),
            (Bytes{0x01, 0xC0, 0x08, 0x01, 0x40, 0x00, 0x60, 0x02, 0x04, 0x04, 0xFF, 0xAA}));
}
