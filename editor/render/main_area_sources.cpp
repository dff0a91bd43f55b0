#include "editor/render/main_area_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImageReader>
#include <cerrno>
#include <cstring>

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

namespace {

// A source file read in chunks as the layout asks for text.
class ChunkedFile {
 public:
  explicit ChunkedFile(const std::filesystem::path& path) : path_(path) {
    // A FIFO or device in a source's place is refused, not waited on.
    fd_ = OpenRegularForReading(path);
    struct stat st {};
    if (::fstat(fd_, &st) == 0) size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~ChunkedFile() { ::close(fd_); }
  ChunkedFile(const ChunkedFile&) = delete;
  ChunkedFile& operator=(const ChunkedFile&) = delete;

  std::size_t Read(char* buffer, std::size_t size) {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) Fail("读文件 ");
    }
  }
  std::uint64_t Size() const { return size_; }

 private:
  [[noreturn]] void Fail(const char* what) {
    throw IoError(what + path_.string() + ": " + std::strerror(errno), path_.string());
  }

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace

RenderOutcome RenderRichTextFile(const std::filesystem::path& path, const TScreenRecord& screen,
                                 MainAreaPageSink& sink, const ProgressFn& progress) {
  const std::filesystem::path dir =
      path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  const std::filesystem::path file = WorkFolder(dir).PathOf(path.filename().string());
  if (!std::filesystem::exists(file)) throw IoError("文件 " + file.string() + " 不存在", file.string());
  ChunkedFile input(file);
  RichTextReader reader([&input](char* buffer, std::size_t size) { return input.Read(buffer, size); });
  RichTextLayout layout(screen.MainWidth(), screen.MainHeight());
  EncodingPageTarget target(screen, sink);
  RichTextLayoutOptions options;
  // The bar shows how far the file is read or how far the area is filled,
  // whichever is further: a long document stops at the page limit long
  // before its end. Only a change of a thousandth is passed on, so the
  // window repaints at a bounded rate.
  const std::uint64_t size = std::max<std::uint64_t>(input.Size(), 1);
  const int limit = std::max(MainPageLimit(screen), 1);
  int shown = -1;
  if (progress)
    options.progress = [&](int, int pages) {
      const auto read = static_cast<int>(std::min<std::uint64_t>(reader.Consumed() * 1000 / size, 1000));
      const int now = std::max(read, std::min(pages * 1000 / limit, 1000));
      if (now != shown) progress(shown = now, 1000);
    };
  const RichTextLayoutResult r =
      layout.Run([&reader](RtfParagraph& out) { return reader.Next(out); }, target, options);
  if (options.progress) options.progress(r.lines, r.pages);  // where the layout stopped
  return RenderOutcome{r.refused, r.message};
}

RenderOutcome RenderBitmapFile(const std::filesystem::path& path, const TScreenRecord& screen,
                               MainAreaPageSink& sink) {
  // The image reader would wait on a FIFO for ever: only a regular file is
  // handed to it.
  ::close(OpenRegularForReading(path));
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

RenderOutcome RenderTableFile(const std::filesystem::path& path, const TScreenRecord& screen,
                              MainAreaPageSink& sink, const TablePageRenderer& table) {
  if (table) return table(path, screen, sink);
  return RenderOutcome{true, "表格文件 \"" + path.string() + "\" 暂时不能转换：本程序尚未带有表格绘制部件。"};
}

PageRenderer RendererFor(int image, const std::filesystem::path& path, const TScreenRecord& screen,
                         const ProgressFn& progress, TablePageRenderer table) {
  switch (image) {
    case kImageBitmap: return [=, &screen](MainAreaPageSink& s) { return RenderBitmapFile(path, screen, s); };
    case kImageTable:
      return [=, &screen](MainAreaPageSink& s) { return RenderTableFile(path, screen, s, table); };
    default:
      return [=, &screen](MainAreaPageSink& s) { return RenderRichTextFile(path, screen, s, progress); };
  }
}
