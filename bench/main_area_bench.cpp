// Converting a 255-page rich-text document into main-area pages, for a small
// one-colour screen (256 × 128) and the largest two-colour one (2048 × 512).
// Three runs per screen split the time: layout alone (reading the RTF,
// measuring and breaking lines), layout with drawing, and the whole
// conversion with encoding into page data. Pages per second are counters;
// the shares are printed at the end from the same three runs.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "editor/main_area_conversion.h"
#include "editor/page_codec.h"
#include "editor/render/main_area_sources.h"
#include "editor/render/rich_text_layout.h"
#include "platform/render/led_font.h"
#include "platform/rtf_reader.h"

namespace {

struct Screen {
  const char* name;
  int width, height, colourMode;
};
constexpr Screen kScreens[] = {{"256x128x1", 256, 128, 1}, {"2048x512x2", 2048, 512, 2}};

// Enough 12-point GBK text for more than 255 pages of the screen: paragraphs
// of mixed Chinese and Latin words in three colours, bold every fourth.
std::string DocumentFor(const Screen& s) {
  const int linesPerPage = s.height / 16;
  const int charsPerLine = s.width / 16;
  const int lines = linesPerPage * 256;
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
      "{\\colortbl "
      ";\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red255\\green255\\blue0;}\\pard\\f0\\fs24 ";
  for (int l = 0; l < lines; ++l) {
    rtf += "\\cf" + std::to_string(l % 3 + 1) + (l % 4 == 0 ? "\\b " : "\\b0 ");
    for (int c = 0; c < charsPerLine - 2; ++c) rtf += (c % 5 == 4) ? "ab" : "\\'d6\\'d0";
    rtf += "\\par ";
  }
  return rtf + "}";
}

TScreenRecord RecordFor(const Screen& s) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetModel(3);
  r.SetWidth(s.width);
  r.SetMainWidth(s.width);
  r.SetHeight(s.height);
  r.SetMainHeight(s.height);
  r.SetColourMode(s.colourMode);
  r.SetMaxPages(255);
  return r;
}

// Pages go to memory: the file write is not what is measured.
class MemorySink final : public MainAreaPageSink {
 public:
  explicit MemorySink(std::size_t pageSize) : pageSize_(pageSize) {}
  std::size_t PageSize() const override { return pageSize_; }
  bool Full() const override { return pages_ >= 255; }
  bool EmitPage(std::span<const std::uint8_t> page) override {
    if (Full()) return false;
    last_.assign(page.begin(), page.end());
    ++pages_;
    return true;
  }
  int Pages() const { return pages_; }

 private:
  std::size_t pageSize_;
  int pages_ = 0;
  Bytes last_;
};

// Counts pages without encoding them.
class CountingTarget final : public RichTextPageTarget {
 public:
  bool Full() const override { return pages >= 255; }
  bool Emit(const QImage&) override { return !Full() && ++pages; }
  int pages = 0;
};

enum class Stage { Layout, LayoutDraw, Convert };

int RunOnce(const Screen& s, const std::string& rtf, Stage stage) {
  const TScreenRecord record = RecordFor(s);
  const RtfDocument doc = ReadRtf(rtf);
  RichTextLayout layout(s.width, s.height);
  if (stage == Stage::Convert) {
    MemorySink sink(MainPageSize(record));
    EncodingPageTarget target(record, sink);
    layout.Run(doc, target);
    return sink.Pages();
  }
  CountingTarget target;
  RichTextLayoutOptions options;
  options.draw = stage == Stage::LayoutDraw;
  layout.Run(doc, target, options);
  return target.pages;
}

const std::string& Document(int screen) {
  static const std::string docs[] = {DocumentFor(kScreens[0]), DocumentFor(kScreens[1])};
  return docs[screen];
}

void BM_MainArea(benchmark::State& state) {
  const Screen& s = kScreens[state.range(0)];
  const auto stage = static_cast<Stage>(state.range(1));
  int pages = 0;
  for (auto _ : state) pages += RunOnce(s, Document(static_cast<int>(state.range(0))), stage);
  state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
  state.SetLabel(std::string(s.name) + (stage == Stage::Layout       ? " layout"
                                        : stage == Stage::LayoutDraw ? " layout+draw"
                                                                     : " convert"));
}
BENCHMARK(BM_MainArea)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The fastest of a few runs: the machine's other load only ever adds time.
double Seconds(const Screen& s, int screen, Stage stage) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    RunOnce(s, Document(screen), stage);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  InstallLedFontSubstitutes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (int i = 0; i < 2; ++i) {
    const Screen& s = kScreens[i];
    const double layout = Seconds(s, i, Stage::Layout);
    const double drawn = Seconds(s, i, Stage::LayoutDraw);
    const double whole = Seconds(s, i, Stage::Convert);
    const int pages = RunOnce(s, Document(i), Stage::Convert);
    std::printf("%s: %d pages in %.3f s = %.0f pages/s; layout %.0f%%, drawing %.0f%%, encoding %.0f%%\n",
                s.name, pages, whole, pages / whole, 100 * layout / whole, 100 * (drawn - layout) / whole,
                100 * (whole - drawn) / whole);
  }
  benchmark::Shutdown();
  return 0;
}
