// Rich text laid out into main-area pages, as the conversion does it: the
// document read whole or streamed in chunks of the size the input picks,
// then broken into lines and pages at a sign size taken from the input's
// first bytes, measured only and, when the input asks, drawn as well. The
// two must agree on lines and pages, and a paragraph handed over in pieces
// (as the reader hands over a long one) must break into the lines of the
// whole paragraph.
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "editor/render/rich_text_layout.h"
#include "editor/screen_table.h"
#include "fuzz/fuzz_support.h"
#include "platform/gbk.h"
#include "platform/render/led_font.h"
#include "platform/rtf_reader.h"

namespace {

// Counts the pages, up to a limit, and checks their size.
class PageCounter final : public RichTextPageTarget {
 public:
  PageCounter(int width, int height, int limit) : width_(width), height_(height), limit_(limit) {}
  bool Full() const override { return pages >= limit_; }
  bool Emit(const QImage& page) override {
    FUZZ_CHECK(page.width() == width_ && page.height() == height_);
    if (Full()) return false;
    ++pages;
    return true;
  }
  int pages = 0;

 private:
  int width_, height_, limit_;
};

// The document with each paragraph cut into pieces of at most `bytes` bytes
// of text (never inside a double-byte character), each piece carrying its
// paragraph's properties.
RtfDocument InPieces(const RtfDocument& doc, std::size_t bytes) {
  RtfDocument out;
  for (const RtfParagraph& p : doc.paragraphs) {
    RtfParagraph piece = p;
    piece.runs.clear();
    piece.continues = true;
    std::size_t held = 0;
    for (const RtfRun& run : p.runs) {
      std::string_view rest = run.text;
      auto chars = run.held.begin();
      while (!rest.empty()) {
        std::size_t n = GbkCutLength(rest, bytes - held);
        // A double-byte character wider than a piece goes whole.
        if (n == 0 && held == 0) n = std::min<std::size_t>(2, rest.size());
        if (n > 0) {
          // The characters the text stands for go with their bytes.
          const std::size_t from = run.text.size() - rest.size();
          RtfRun part{run.format, std::string(rest.substr(0, n))};
          for (; chars != run.held.end() && chars->at < from + n; ++chars)
            part.held.push_back({chars->at - from, chars->ch});
          piece.runs.push_back(std::move(part));
          rest.remove_prefix(n);
          held += n;
        }
        if (held >= bytes || n == 0) {
          out.paragraphs.push_back(piece);
          piece.runs.clear();
          held = 0;
        }
      }
    }
    piece.continues = false;
    out.paragraphs.push_back(std::move(piece));
  }
  return out;
}

bool SameResult(const RichTextLayoutResult& a, const RichTextLayoutResult& b) {
  return a.refused == b.refused && a.message == b.message && a.lines == b.lines && a.pages == b.pages;
}

}  // namespace

// The system's font configuration library keeps what it read of the font
// files for the life of the process and frees part of it nowhere; that is
// not ours to mend, and would hide what is.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Fonts want a GUI application; the offscreen platform needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  static int argc = 1;
  static char name[] = "rich_text_layout_fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
  InstallLedFontSubstitutes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  // A sign's main area: a multiple of 8 wide and of 16 high, within the
  // largest any card drives.
  const int low = in.Byte(), high = in.Byte();
  const int width = 8 * (1 + (low | high << 8) % (kScreenWidthMost / 8));
  int height = 16 * (1 + in.Byte() % (kScreenHeightMost / 16));
  if (width * height > kScreenPixelsMost) height = std::max(16, kScreenPixelsMost / width / 16 * 16);
  const std::uint8_t flags = in.Byte();
  const bool draw = flags & 1, streamed = flags & 2;
  const int limit = 1 + ((flags >> 2) & 3);
  const std::size_t chunk = 1 + in.Byte() % 64;
  const std::size_t piece = 1 + in.Byte() % 32;
  const std::string_view text = TextOf(in.Rest());

  const RtfDocument doc = ReadRichText(text);
  RichTextLayout layout(width, height);
  // Streamed as the conversion reads a file, a chunk at a time.
  std::size_t at = 0;
  RichTextReader reader([&](char* buffer, std::size_t want) {
    const std::size_t n = std::min({want, chunk, text.size() - at});
    std::copy_n(text.data() + at, n, buffer);
    at += n;
    return n;
  });
  RichTextLayoutOptions measure;
  measure.draw = false;
  PageCounter measured(width, height, limit);
  const RichTextLayoutResult r =
      streamed ? layout.Run([&reader](RtfParagraph& out) { return reader.Next(out); }, measured, measure)
               : layout.Run(doc, measured, measure);
  FUZZ_CHECK(r.pages == measured.pages && r.pages <= limit && r.pages <= r.lines);
  FUZZ_CHECK(r.refused ? !r.message.empty() : r.pages >= 1);

  const std::vector<std::string> lines = layout.LineTexts(doc);
  if (!r.refused && r.pages < limit) FUZZ_CHECK(static_cast<std::size_t>(r.lines) == lines.size());
  FUZZ_CHECK(layout.LineTexts(InPieces(doc, piece)) == lines);

  if (draw) {
    PageCounter drawn(width, height, limit);
    FUZZ_CHECK(SameResult(layout.Run(doc, drawn), r));
  }
  return 0;
}
