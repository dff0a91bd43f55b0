/*
 * Resets page records and cuts source paths to the record's room.
 */
#include "editor/page_table.h"

#include "platform/gbk.h"

// A `from` below 1 is raised to 1, so slot 0 is never touched.
void ResetPageTable(TPageTable& table, int from) {
  for (int k = from < 1 ? 1 : from; k <= kMaxMainPages; ++k)
    ResetPageRecord(table[static_cast<std::size_t>(k)]);
}

std::string PageSourceName(const std::string& gbkPath) {
  return GbkCut(gbkPath, kSourceNameRoom);
}
