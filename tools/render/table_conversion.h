#pragma once
// The main-area conversion of a table file, with no window: the table laid
// out for the main area (margins rectangle = the whole area), each page drawn
// on a black page bitmap of the area's size and encoded until the table or
// the room ends.
#include <filesystem>

#include "editor/main_area_conversion.h"

// Throws IoError for a refused file or a title too large for the area.
RenderOutcome RenderTablePages(const std::filesystem::path& path, const TScreenRecord& screen,
                               MainAreaPageSink& sink);
