/*
 * Tests for the .imf page data file, which holds a four-byte head (screen number, command byte,
 * layout byte, area kind), a page-count byte, one four-byte entry per page, the pages' bytes and a
 * closing 0xAA. The PageFileTest fixture builds files with PageDataFile, filling page k with k and
 * giving it a recognisable entry. It writes them into the temporary folder and reads the raw bytes
 * back, so tests can compare whole files. Whole-file calls (Parse, ToBytes, RemovePages) are
 * checked alongside the readers and patchers ReadImfPage, ReadImfHead, WriteImfPageEffect and
 * WriteImfPage, and inode checks show that the patchers change the existing file.
 */
#include "editor/page_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "editor/page_codec.h"
#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"
#include "support/temp_program_folder.h"

namespace {

class PageFileTest : public TempProgramFolderTest {
 protected:
  // A main-area file of `count` pages of `pageSize` bytes: page k is filled
  // with k, entry k is {k, 0, 10 + k, 20 + k}.
  Bytes MakeFile(int count, std::size_t pageSize) {
    // The head is {screen 1, 0xD1, layout 0, main area}; ToBytes writes the count byte from the
    // number of pages appended, so it is not passed here.
    PageDataFile f({1, 0xD1, 0, kAreaKindMain}, pageSize);
    for (int k = 1; k <= count; ++k) {
      // AppendPage adds an entry and returns the new page's pageSize bytes to be filled, here with
      // k so each page's bytes identify it.
      auto page = f.AppendPage(EntryFor(k));
      std::fill(page.begin(), page.end(), static_cast<std::uint8_t>(k));
    }
    return f.ToBytes();
  }
  // Entry k is {k, 0, 10 + k, 20 + k}, e.g. entry 2 is {2, 0, 12, 22}, so a shifted or swapped
  // entry shows up in a comparison.
  static ImfPageEntry EntryFor(int k) {
    return {static_cast<std::uint8_t>(k), 0, static_cast<std::uint8_t>(10 + k),
            static_cast<std::uint8_t>(20 + k)};
  }
  // Reads entry k straight from raw bytes at ImfEntryOffset(k), so checks don't rely on the parser
  // under test.
  static ImfPageEntry EntryIn(const Bytes& file, int k) {
    const auto at = ImfEntryOffset(k);
    return {file[at], file[at + 1], file[at + 2], file[at + 3]};
  }
  // An unchanged inode after a write shows the existing file was patched rather than replaced; a
  // failed stat leaves st zeroed and gives 0.
  ino_t InodeOf(const std::string& name) const {
    struct stat st {};
    ::stat((Dir() / name).c_str(), &st);
    return st.st_ino;
  }
};

// Screen 3, model 0, layout 2, one colour, 64 × 16 main area: one bit per LED gives 128 page
// bytes, plus 4 head, 1 count, 4 entry and 1 end byte = 138.
TEST_F(PageFileTest, NewMainAreaFileOfScreenThreeIs138Bytes) {
  TScreenRecord s = DefaultScreenRecord();
  s.SetModel(0);
  s.SetLayoutCode(2);
  s.SetColourMode(1);
  s.SetWidth(64);
  s.SetMainWidth(64);
  s.SetMainHeight(16);
  const PageFormat format = MainPageFormat(s);
  PageDataFile file = PageDataFile::NewMainArea(3, s, PageSize(format));
  // Opaque black pixels passed to the encoder as a 64 × 16 view with rows 64 × 4 bytes apart.
  std::vector<std::uint32_t> black(64 * 16, 0xFF000000u);
  EncodePageData(format, {reinterpret_cast<const std::uint8_t*>(black.data()), 64 * 4, 64, 16},
                 file.AppendPage({0, 0, 0, 1}));
  file.Save(folder_, WorkFiles::PingImf(3));

  const Bytes bytes = ReadFile("Ping3.imf");
  ASSERT_EQ(bytes.size(), 138u);
  // Head 03 C2 02 02 (model 0 uses 0xC2), count 01, then the entry {0, 0, 0, 1} appended above.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 9),
            (Bytes{0x03, 0xC2, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(Bytes(bytes.begin() + 9, bytes.begin() + 137), Bytes(128, 0xFF));  // every LED dark
  EXPECT_EQ(bytes.back(), 0xAA);
}

TEST_F(PageFileTest, HeadersNameTheAreaAndTheCommandOfTheModel) {
  TScreenRecord s = DefaultScreenRecord();
  s.SetLayoutCode(0x101);  // only the low byte is stored
  for (int model = 0; model <= 4; ++model) {
    s.SetModel(static_cast<std::uint8_t>(model));
    const Bytes main = PageDataFile::NewMainArea(7, s, 8).ToBytes();
    const Bytes title = PageDataFile::NewSubtitle(7, s, 8).ToBytes();
    // Models 0 and 1 use 0xC2 for the main area and 0xC5 for subtitles; models 2 to 4 use 0xD1 and
    // 0xD2.
    const std::uint8_t mainCode = model >= 2 ? 0xD1 : 0xC2, titleCode = model >= 2 ? 0xD2 : 0xC5;
    // A file with no pages is head, count 0 and 0xAA; layout 0x101 became 0x01, area kind 2 marks
    // the main area and 3 a subtitle.
    EXPECT_EQ(main, (Bytes{7, mainCode, 0x01, 2, 0, 0xAA})) << model;
    EXPECT_EQ(title, (Bytes{7, titleCode, 0x01, 3, 0, 0xAA})) << model;
  }
}

TEST_F(PageFileTest, ParseKeepsTheHeadAndRemovingPagesKeepsTheOthersInOrder) {
  const Bytes bytes = MakeFile(7, 3);
  // Parsing and serialising unchanged must give the input back byte for byte.
  PageDataFile f = PageDataFile::Parse(bytes, 3, "Ping1.imf");
  EXPECT_EQ(f.ToBytes(), bytes);
  // Delete the middle file of three (pages 1-2, 3-5, 6-7).
  f.RemovePages(3, 3);
  // RemovePages(3, 3) took pages 3 to 5, so old pages 6 and 7 are now numbered 3 and 4, each with
  // its own entry.
  ASSERT_EQ(f.PageCount(), 4);
  const int kept[] = {1, 2, 6, 7};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.Entry(i + 1), EntryFor(kept[i]));
    EXPECT_EQ(f.Page(i + 1)[0], kept[i]);
  }
  const Bytes out = f.ToBytes();
  EXPECT_EQ(out.size(), ImfFileSize(4, 3));
  // The count byte drops from 7 to 4.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{1, 0xD1, 0, 2, 4}));
  EXPECT_EQ(out.back(), 0xAA);
  // Numbering starts at 1: entry 5 of four pages, or removing pages 4 and 5 of four, throws
  // out_of_range.
  EXPECT_THROW(f.Entry(5), std::out_of_range);
  EXPECT_THROW(f.RemovePages(4, 2), std::out_of_range);
}

TEST_F(PageFileTest, ParseRefusesAFileShorterThanItsPages) {
  Bytes bytes = MakeFile(2, 16);
  bytes.pop_back();  // no end byte: every page is still there
  EXPECT_EQ(PageDataFile::Parse(bytes, 16, "Ping1.imf").PageCount(), 2);
  bytes.pop_back();
  // One byte short of the second page is an IoError, as is a head with no count byte; Load on a
  // missing file gives no value instead of throwing.
  EXPECT_THROW(PageDataFile::Parse(bytes, 16, "Ping1.imf"), IoError);
  EXPECT_THROW(PageDataFile::Parse(Bytes{1, 0xD1, 0, 2}, 16, "Ping1.imf"), IoError);
  EXPECT_FALSE(PageDataFile::Load(folder_, "Ping1.imf", 16).has_value());
}

TEST_F(PageFileTest, AFileHoldsAtMost255Pages) {
  // With one-byte pages, the count byte caps a file at 255 pages: the 256th append throws
  // length_error and the count stays 255.
  PageDataFile f({1, 0xD1, 0, 2}, 1);
  for (int k = 0; k < 255; ++k) f.AppendPage({});
  EXPECT_THROW(f.AppendPage({}), std::length_error);
  EXPECT_EQ(f.ToBytes()[4], 255);
}

TEST_F(PageFileTest, ReadingAPageReadsItsEntryAndBytesOnly) {
  WriteFile("ping1.imf", MakeFile(3, 16));  // the other spelling is found too
  // Page numbers start at 1; page 2 of this file is all 2s with entry {2, 0, 12, 22}.
  const ImfPageRead read = ReadImfPage(folder_, "Ping1.imf", 16, 2);
  ASSERT_EQ(read.status, ImfReadStatus::Read);
  EXPECT_EQ(read.pageCount, 3);
  EXPECT_EQ(read.entry, EntryFor(2));
  EXPECT_EQ(read.page, Bytes(16, 2));
  // Page 0, a page past the count and a negative page give NoPage but still report the count from
  // the file.
  for (int page : {0, 4, -1}) {
    const ImfPageRead none = ReadImfPage(folder_, "Ping1.imf", 16, page);
    EXPECT_EQ(none.status, ImfReadStatus::NoPage) << page;
    EXPECT_EQ(none.pageCount, 3);
  }
}

TEST_F(PageFileTest, ReadingAMissingEmptyOrShortFile) {
  EXPECT_EQ(ReadImfPage(folder_, "Ping1.imf", 16, 1).status, ImfReadStatus::NoFile);
  WriteFile("Ping1.imf", Bytes{});
  EXPECT_EQ(ReadImfPage(folder_, "Ping1.imf", 16, 1).status, ImfReadStatus::EmptyFile);
  // The count says three pages, the file holds two and a half: refused
  // before any page is handed out, also for a page that is complete.
  Bytes cut = MakeFile(3, 16);
  // 66 bytes less 9 leaves 57: 17 of head and entries, 40 of pages, i.e. two and a half 16-byte
  // pages.
  cut.resize(cut.size() - 9);
  WriteFile("Ping1.imf", cut);
  EXPECT_THROW(ReadImfPage(folder_, "Ping1.imf", 16, 1), IoError);
  WriteFile("Ping1.imf", Bytes{1, 0xD1});
  EXPECT_THROW(ReadImfPage(folder_, "Ping1.imf", 16, 1), IoError);
  // Reading never writes: the damaged file is left as it was.
  EXPECT_EQ(ReadFile("Ping1.imf"), (Bytes{1, 0xD1}));
}

TEST_F(PageFileTest, ReadImfHeadGivesEveryEntry) {
  // A missing file gives no value; otherwise the head, the count byte and the entries come back.
  EXPECT_FALSE(ReadImfHead(folder_, "Title1.imf").has_value());
  WriteFile("Title1.imf", MakeFile(3, 16));
  const auto head = ReadImfHead(folder_, "Title1.imf");
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->head, (std::array<std::uint8_t, 4>{1, 0xD1, 0, 2}));
  EXPECT_EQ(head->pageCount, 3);
  ASSERT_EQ(head->entries.size(), 3u);
  EXPECT_EQ(head->entries[2], EntryFor(3));
  // A file cut inside its entries still gives the entries it holds.
  WriteFile("Title1.imf", Bytes{1, 0xD1, 0, 2, 3, 1, 0, 11, 21, 2, 0});
  const auto cut = ReadImfHead(folder_, "Title1.imf");
  ASSERT_TRUE(cut.has_value());
  // The count still says 3, but only entry 1 is whole; the two bytes of entry 2 are dropped rather
  // than refused.
  EXPECT_EQ(cut->pageCount, 3);
  ASSERT_EQ(cut->entries.size(), 1u);
  EXPECT_EQ(cut->entries[0], EntryFor(1));
  WriteFile("Title1.imf", Bytes{1, 0xD1});
  EXPECT_THROW(ReadImfHead(folder_, "Title1.imf"), IoError);
}

TEST_F(PageFileTest, SpreadingAnEntryTouchesOnlyTheFollowingEntriesAndKeepsTheTimePage) {
  Bytes before = MakeFile(5, 16);
  const auto timeAt = ImfEntryOffset(4);
  // Page 4 is made a time page by giving it kTimePageEntry's bytes, {1, 1, 0, 0}.
  before[timeAt] = 1, before[timeAt + 1] = 1, before[timeAt + 2] = 0, before[timeAt + 3] = 0;
  WriteFile("Ping1.imf", before);
  const ino_t inode = InodeOf("Ping1.imf");

  const ImfPageEntry edit{7, 255, 3, 9};
  // Page 2's entry, spread forward with page 4 named as the time page: entries 2, 3 and 5 are
  // written and 3 is returned; entry 1 is not touched.
  EXPECT_EQ(WriteImfPageEffect(folder_, "Ping1.imf", {2, edit, true, 4}), 3);

  const Bytes after = ReadFile("Ping1.imf");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(EntryIn(after, 1), EntryFor(1));
  EXPECT_EQ(EntryIn(after, 2), edit);
  EXPECT_EQ(EntryIn(after, 3), edit);
  EXPECT_EQ(EntryIn(after, 4), kTimePageEntry);
  EXPECT_EQ(EntryIn(after, 5), edit);
  // Nothing but entries 2, 3 and 5 changed, and the file was patched in place.
  Bytes expected = before;
  for (int k : {2, 3, 5}) {
    const auto at = ImfEntryOffset(k);
    expected[at] = 7, expected[at + 1] = 255, expected[at + 2] = 3, expected[at + 3] = 9;
  }
  EXPECT_EQ(after, expected);
  EXPECT_EQ(InodeOf("Ping1.imf"), inode);
}

TEST_F(PageFileTest, EntryEditsWithoutSpreadOrForTheTimePageWriteOneEntry) {
  const Bytes before = MakeFile(5, 16);
  WriteFile("Ping1.imf", before);
  // Without spreading, only the edited entry is written and 1 is returned.
  EXPECT_EQ(WriteImfPageEffect(folder_, "Ping1.imf", {2, {4, 255, 5, 6}, false, 0}), 1);
  // Setting the time page: its OutEffect 1 never spreads.
  EXPECT_EQ(WriteImfPageEffect(folder_, "Ping1.imf", {3, kTimePageEntry, true, 3}), 1);
  const Bytes after = ReadFile("Ping1.imf");
  EXPECT_EQ(EntryIn(after, 2), (ImfPageEntry{4, 255, 5, 6}));
  EXPECT_EQ(EntryIn(after, 3), kTimePageEntry);
  for (int k : {1, 4, 5}) EXPECT_EQ(EntryIn(after, k), EntryFor(k));
}

TEST_F(PageFileTest, EntryEditsOutsideThePagesWriteNothing) {
  // A missing file gives 0 and no file is made; an empty file gives 0 and stays empty.
  EXPECT_EQ(WriteImfPageEffect(folder_, "Ping1.imf", {1, {4, 255, 5, 6}, false, 0}), 0);
  EXPECT_FALSE(FileExists("Ping1.imf"));
  WriteFile("Ping1.imf", Bytes{});
  EXPECT_EQ(WriteImfPageEffect(folder_, "Ping1.imf", {1, {4, 255, 5, 6}, false, 0}), 0);
  EXPECT_TRUE(ReadFile("Ping1.imf").empty());

  const Bytes before = MakeFile(3, 16);
  WriteFile("Ping1.imf", before);
  // Page 0 would land on the header, page 4 on the first page's bytes.
  for (int page : {0, 4, -2}) {
    EXPECT_EQ(WriteImfPageEffect(folder_, "Ping1.imf", {page, {4, 255, 5, 6}, true, 0}), 0) << page;
  }
  // No refused page number changed a byte.
  EXPECT_EQ(ReadFile("Ping1.imf"), before);
}

TEST_F(PageFileTest, WritingAPageInPlace) {
  const Bytes before = MakeFile(3, 16);
  WriteFile("Ping1.imf", before);
  const ino_t inode = InodeOf("Ping1.imf");
  // Page 2's 16 bytes are replaced at ImfPageOffset(3, 16, 2); the rest of the file and its inode
  // stay.
  EXPECT_TRUE(WriteImfPage(folder_, "Ping1.imf", 2, Bytes(16, 0x5A)));
  Bytes expected = before;
  std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(ImfPageOffset(3, 16, 2)), 16, 0x5A);
  EXPECT_EQ(ReadFile("Ping1.imf"), expected);
  EXPECT_EQ(InodeOf("Ping1.imf"), inode);
  // A page past the count or a missing file gives false and writes nothing.
  EXPECT_FALSE(WriteImfPage(folder_, "Ping1.imf", 4, Bytes(16, 0x5A)));
  EXPECT_FALSE(WriteImfPage(folder_, "Ping2.imf", 1, Bytes(16, 0x5A)));
  EXPECT_EQ(ReadFile("Ping1.imf"), expected);
}

TEST(EntryControlsTest, DecodedEntriesFillTheEffectGroup) {
  struct Case {
    const char* name;
    ImfPageEntry entry;
    bool singlePage;
    std::uint32_t random;
    int index;
    bool staticText;
    int preview;
  } cases[] = {
      {"random, first preview", {0, 0, 5, 9}, false, 0, 0, false, 1},  // random: previews 1..15
      {"random, last preview", {0, 0, 5, 9}, false, 29, 0, false, 15},
      {"still on a lone page", {1, 255, 5, 9}, true, 7, 1, true, 1},  // a lone page shows "*静止显示"
      {"still among several pages", {1, 255, 5, 9}, false, 7, 1, false, 1},
      {"effect 12 on a lone page", {12, 255, 5, 9}, true, 7, 12, false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In-mode 0 is random, and the random value picks the preview (0 gives 1, 29 gives 15);
    // in-mode 1 shows as static text only on a lone page; bytes 2 and 3 always give run speed and
    // stay time.
    const EntryControls got = EntryControlsFor(c.entry, c.singlePage, c.random);
    EXPECT_EQ(got.inModeIndex, c.index);
    EXPECT_EQ(got.staticText, c.staticText);
    EXPECT_EQ(got.previewInEffect, c.preview);
    EXPECT_EQ(got.runSpeed, 5);
    EXPECT_EQ(got.stayTime, 9);
  }
}

}  // namespace
