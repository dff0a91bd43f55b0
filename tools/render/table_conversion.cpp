/*
 * Renders the pages of a table file into images the size of the screen's main area and passes each
 * one to an encoding target. The pages are either drawn from a layout computed once or drawn one
 * by one by page number.
 */
#include "tools/render/table_conversion.h"

#include <QImage>

#include "editor/render/main_area_sources.h"
#include "tools/render/table_renderer.h"

namespace {

RenderOutcome Convert(const std::filesystem::path& path, const TScreenRecord& screen, MainAreaPageSink& sink,
                      bool layOutOnce) {
  const int w = screen.MainWidth(), h = screen.MainHeight();
  TableRenderer table(screen.Width(), w, h);
  table.SetPageGeometry(w, h, {0, 0, w, h}, screen.ColourMode());
  table.LoadTableFile(path);
  EncodingPageTarget target(screen, sink);
  QImage page(w, h, QImage::Format_RGB32);
  const TablePageLayout layout = layOutOnce ? table.LayOutPages() : TablePageLayout{};
  const int count = layOutOnce ? static_cast<int>(layout.pages.size()) : table.GetPageCount();
  // Pages are numbered from 1. The loop stops early once the target reports it is full, so later
  // pages are never drawn.
  for (int i = 1; i <= count && !target.Full(); ++i) {
    // The same image is reused for every page, so it is cleared before each draw.
    page.fill(Qt::black);
    if (layOutOnce) {
      table.DrawLaidOutPage(page, QRect(0, 0, w, h), layout, i);
    } else {
      table.DrawPage(page, QRect(0, 0, w, h), i);
    }
    target.Emit(page);
  }
  return {};
}

}  // namespace

RenderOutcome RenderTablePages(const std::filesystem::path& path, const TScreenRecord& screen,
                               MainAreaPageSink& sink) {
  return Convert(path, screen, sink, true);
}

RenderOutcome RenderTablePagesLaidOutPerPage(const std::filesystem::path& path, const TScreenRecord& screen,
                                             MainAreaPageSink& sink) {
  return Convert(path, screen, sink, false);
}
