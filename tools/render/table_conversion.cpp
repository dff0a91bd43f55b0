#include "tools/render/table_conversion.h"

#include <QImage>

#include "editor/render/main_area_sources.h"
#include "tools/render/table_renderer.h"

RenderOutcome RenderTablePages(const std::filesystem::path& path, const TScreenRecord& screen,
                               MainAreaPageSink& sink) {
  const int w = screen.MainWidth(), h = screen.MainHeight();
  TableRenderer table(screen.Width(), w, h);
  table.SetPageGeometry(w, h, {0, 0, w, h}, screen.ColourMode());
  table.LoadTableFile(path);
  EncodingPageTarget target(screen, sink);
  QImage page(w, h, QImage::Format_RGB32);
  // Laid out once: a layout for every page made the cost grow with the
  // square of the page count.
  const TablePageLayout layout = table.LayOutPages();
  const int count = static_cast<int>(layout.pages.size());
  for (int i = 1; i <= count && !target.Full(); ++i) {
    page.fill(Qt::black);
    table.DrawLaidOutPage(page, QRect(0, 0, w, h), layout, i);
    target.Emit(page);
  }
  return {};
}
