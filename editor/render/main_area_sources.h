#pragma once
// The renderers of the main area's source kinds, each filling the pages of a
// conversion (editor/main_area_conversion.h): rich text laid out into pages,
// a bitmap stretched onto one page, a table file (not drawn yet: refused).
#include <QImage>
#include <filesystem>
#include <functional>

#include "editor/main_area_conversion.h"
#include "editor/page_codec.h"
#include "editor/render/rich_text_layout.h"

// Encodes finished page images with the screen's pixel settings into a sink.
class EncodingPageTarget final : public RichTextPageTarget {
 public:
  EncodingPageTarget(const TScreenRecord& screen, MainAreaPageSink& sink);
  bool Full() const override { return sink_.Full(); }
  bool Emit(const QImage& page) override;

 private:
  PageFormat format_;
  MainAreaPageSink& sink_;
  Bytes buffer_;
};

using ProgressFn = std::function<void(int done, int total)>;

// Reads the file (RTF, else GBK plain text) and lays it out. IoError when it
// cannot be read.
RenderOutcome RenderRichTextFile(const std::filesystem::path& path, const TScreenRecord& screen,
                                 MainAreaPageSink& sink, const ProgressFn& progress = {});
// One page: the picture stretched to MainWidth × MainHeight. IoError when no
// image reader takes the file.
RenderOutcome RenderBitmapFile(const std::filesystem::path& path, const TScreenRecord& screen,
                               MainAreaPageSink& sink);
// Table files go through the table renderer of the content tools, which sits
// above this layer: the window hands it in (editor/ui/main_area_panel.h).
// Without it a table file is refused with a message.
using TablePageRenderer =
    std::function<RenderOutcome(const std::filesystem::path&, const TScreenRecord&, MainAreaPageSink&)>;
RenderOutcome RenderTableFile(const std::filesystem::path& path, const TScreenRecord& screen,
                              MainAreaPageSink& sink, const TablePageRenderer& table);

// The renderer for a tree picture (kImageRichText, kImageBitmap, kImageTable).
PageRenderer RendererFor(int image, const std::filesystem::path& path, const TScreenRecord& screen,
                         const ProgressFn& progress = {}, TablePageRenderer table = {});
