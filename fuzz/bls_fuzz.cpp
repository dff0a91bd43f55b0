// Table files (.bls): the parser, the promise that a file loaded and saved
// again comes out byte for byte, and the page layout the main area cuts the
// table into.
#include "fuzz/fuzz_support.h"
#include "platform/io_error.h"
#include "tools/table_file.h"
#include "tools/table_pagination.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  try {
    TableDocument doc = TableDocument::Parse(file, "fuzz.bls");
    const Bytes back = doc.Serialize();
    FUZZ_CHECK(back.size() <= file.size() && std::equal(back.begin(), back.end(), file.begin()));
    for (std::int32_t c = 0; c < doc.ColCount(); ++c)
      for (std::int32_t r = 0; r < doc.RowCount(); ++r) (void)doc.Cell(c, r).DisplayText();
    const TablePageLayout layout = PaginateTable(doc);
    FUZZ_CHECK(!layout.pages.empty());
    FUZZ_CHECK(layout.Page(1) != nullptr);
  } catch (const IoError&) {
  }
  return 0;
}
