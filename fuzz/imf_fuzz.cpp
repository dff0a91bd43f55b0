// Ping<N>.imf and Title<N>.imf, the page-data files: taken apart whole for a
// conversion, read page by page for the editor, their heads for the page
// table and the subtitle panel, their entries patched in place, and every
// page read drawn (as the editor and the page canvas draw them). The first byte picks the page format; the
// rest is the file.
#include <vector>

#include "editor/page_codec.h"
#include "editor/page_file.h"
#include "editor/page_save.h"
#include "editor/screen_table.h"
#include "editor/subtitle.h"
#include "editor/work_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/io_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint8_t pick = in.Byte();
  const auto file = in.Rest();
  PageFormat format;
  format.model = pick % 5;
  format.colourMode = 1 + ((pick >> 3) & 1);
  format.moduleStyle = (pick >> 4) & 1;
  format.dataFlow = (pick >> 5) & 1;
  format.width = 8 * (1 + ((pick >> 6) & 3));
  format.height = 16;
  const std::size_t pageSize = PageSize(format);

  bool whole = true;
  try {
    const PageDataFile parsed = PageDataFile::Parse(file, pageSize, "Ping1.imf");
    // What was taken apart puts itself back together as it came, the end
    // byte restored when it was missing.
    const Bytes back = parsed.ToBytes();
    FUZZ_CHECK(back.size() == ImfFileSize(parsed.PageCount(), pageSize));
    FUZZ_CHECK(std::equal(back.begin(), back.end() - 1, file.begin()));
  } catch (const IoError&) {
    whole = false;
  }

  const std::string name = WorkFiles::PingImf(1);
  PutFuzzFile(name, file);
  const WorkFolder& folder = FuzzFolder();
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(format.width) * format.height);
  const MutablePixelView view{reinterpret_cast<std::uint8_t*>(pixels.data()),
                              static_cast<std::ptrdiff_t>(format.width) * 4, format.width, format.height};
  try {
    for (int page = 0; page <= 3; ++page) {
      const ImfPageRead read = ReadImfPage(folder, name, pageSize, page);
      if (read.status == ImfReadStatus::Read) {
        FUZZ_CHECK(read.page.size() == pageSize);
        DecodePageData(format, read.page, view);
      }
    }
    FUZZ_CHECK(whole || file.empty());
  } catch (const IoError&) {
    FUZZ_CHECK(!whole);
  }
  // The same pages as the canvas reads them, from a screen of this format.
  TScreenRecord screen = DefaultScreenRecord();
  screen.SetModel(static_cast<std::uint8_t>(format.model));
  screen.SetColourMode(format.colourMode);
  screen.SetModuleStyle(static_cast<std::uint8_t>(format.moduleStyle));
  screen.SetDataFlow(format.dataFlow);
  screen.SetMainWidth(format.width);
  screen.SetMainHeight(format.height);
  try {
    for (int page = 1; page <= 2; ++page)
      if (const auto picture = ReadPagePicture(folder, screen, 0, page)) FUZZ_CHECK(whole);
  } catch (const IoError&) {
    FUZZ_CHECK(!whole);
  }
  try {
    if (const auto head = ReadImfHead(folder, name)) FUZZ_CHECK(head->entries.size() <= 255);
    (void)WriteImfPageEffect(folder, name, {1, {3, 255, 4, 5}, true, 2});
    const Bytes page(pageSize, 0x5A);
    (void)WriteImfPage(folder, name, 1, page);
  } catch (const IoError&) {
  }
  // The subtitle panel reads its file the same way and never throws for it.
  PutFuzzFile(WorkFiles::TitleImf(1), file);
  const TitleAreaFiles title = LoadTitleAreaFiles(folder, 1);
  (void)title.StyleIndex();
  return 0;
}
