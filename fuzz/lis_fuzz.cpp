// ping<N>.lis, the main area's file tree, read with the head of Ping<N>.imf
// beside it the way the main window loads a screen. The first byte splits
// the input: that many bytes (times 4) are the data file, the rest the list.
#include "editor/main_file_list.h"
#include "editor/page_table.h"
#include "editor/work_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const auto imf = in.Chunk(1024);
  const auto lis = in.Rest();

  const MainFileList list = MainFileList::FromLis(TextOf(lis));
  // What the list writes is what it reads back.
  const MainFileList again = MainFileList::FromLis(list.ToLis());
  FUZZ_CHECK(again.files.size() == list.files.size());
  for (std::size_t f = 0; f < list.files.size(); ++f) {
    FUZZ_CHECK(again.files[f].text == list.files[f].text && again.files[f].image == list.files[f].image);
    FUZZ_CHECK(again.files[f].pages.size() == list.files[f].pages.size());
    for (std::size_t p = 0; p < list.files[f].pages.size(); ++p)
      FUZZ_CHECK(again.files[f].pages[p].text == list.files[f].pages[p].text);
  }
  const int time = list.TimePageNumber();
  const MainNodeRef ref = list.FindPage(time);
  FUZZ_CHECK(ref.IsNone() || list.Page(ref) != nullptr);
  (void)MainListAgrees(list, list.PageCount());

  PutFuzzFile(WorkFiles::PingLis(1), lis);
  PutFuzzFile(WorkFiles::PingImf(1), imf);
  TPageTable table;
  const MainFileList loaded = LoadMainFileList(FuzzFolder(), 0, table);
  FUZZ_CHECK(loaded.files.size() == list.files.size());
  (void)MainListAgrees(loaded, MainDataPageCount(FuzzFolder(), 1));
  return 0;
}
