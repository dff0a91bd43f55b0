#include "editor/render/main_area_sources.h"

#include <QImageReader>

#include "editor/render/page_image.h"
#include "platform/io_error.h"
#include "platform/render/qt_text.h"
#include "platform/work_folder.h"

EncodingPageTarget::EncodingPageTarget(const TScreenRecord& screen, MainAreaPageSink& sink)
    : format_(MainPageFormat(screen)), sink_(sink), buffer_(sink.PageSize()) {}

bool EncodingPageTarget::Emit(const QImage& page) {
  if (sink_.Full()) return false;
  EncodePageImage(format_, page, buffer_);
  return sink_.EmitPage(buffer_);
}

RenderOutcome RenderRichTextFile(const std::filesystem::path& path, const TScreenRecord& screen,
                                 MainAreaPageSink& sink, const ProgressFn& progress) {
  const std::filesystem::path dir =
      path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  const Bytes data = WorkFolder(dir).ReadAll(path.filename().string());
  const RtfDocument doc = ReadRichText(StringOf(data));
  RichTextLayout layout(screen.MainWidth(), screen.MainHeight());
  EncodingPageTarget target(screen, sink);
  RichTextLayoutOptions options;
  options.progress = progress;
  const RichTextLayoutResult r = layout.Run(doc, target, options);
  return RenderOutcome{r.refused, r.message};
}

RenderOutcome RenderBitmapFile(const std::filesystem::path& path, const TScreenRecord& screen,
                               MainAreaPageSink& sink) {
  QImageReader reader(QString::fromStdString(path.string()));
  const QImage image = reader.read();
  if (image.isNull())
    throw IoError("无法读取位图文件 \"" + path.string() + "\"：" + ToUtf8(reader.errorString()),
                  path.string());
  // Any size is scaled to the area; each area pixel takes the nearest
  // picture pixel, so LED-sized artwork stays crisp.
  const QImage page =
      image.convertToFormat(QImage::Format_RGB32)
          .scaled(screen.MainWidth(), screen.MainHeight(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  EncodingPageTarget target(screen, sink);
  target.Emit(page);
  return {};
}

namespace {
TablePageRenderer& InstalledTableRenderer() {
  static TablePageRenderer renderer;
  return renderer;
}
}  // namespace

void SetTablePageRenderer(TablePageRenderer renderer) {
  InstalledTableRenderer() = std::move(renderer);
}

RenderOutcome RenderTableFile(const std::filesystem::path& path, const TScreenRecord& screen,
                              MainAreaPageSink& sink) {
  if (const TablePageRenderer& r = InstalledTableRenderer()) return r(path, screen, sink);
  return RenderOutcome{true, "表格文件 \"" + path.string() + "\" 暂时不能转换：本程序尚未带有表格绘制部件。"};
}

PageRenderer RendererFor(int image, const std::filesystem::path& path, const TScreenRecord& screen,
                         const ProgressFn& progress) {
  switch (image) {
    case kImageBitmap: return [=, &screen](MainAreaPageSink& s) { return RenderBitmapFile(path, screen, s); };
    case kImageTable: return [=, &screen](MainAreaPageSink& s) { return RenderTableFile(path, screen, s); };
    default:
      return [=, &screen](MainAreaPageSink& s) { return RenderRichTextFile(path, screen, s, progress); };
  }
}
