#pragma once
// The main-area conversion of a table file, with no window: the table laid
// out for the main area (margins rectangle = the whole area), each page drawn
// on a black page bitmap of the area's size and encoded until the table or
// the room ends.
#include <filesystem>

#include "editor/main_area_conversion.h"

// The table is laid out once and every page drawn from that layout. Throws
// IoError for a refused file or a title too large for the area.
RenderOutcome RenderTablePages(const std::filesystem::path& path, const TScreenRecord& screen,
                               MainAreaPageSink& sink);
// The same pages as the conversion made them before: each page drawn on its
// own, laying the whole table out again, so the time grows with the square
// of the page count. The reference of the tests and the benchmark's baseline.
RenderOutcome RenderTablePagesLaidOutPerPage(const std::filesystem::path& path, const TScreenRecord& screen,
                                             MainAreaPageSink& sink);
