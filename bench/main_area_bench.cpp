// Converting a 255-page rich-text document into main-area pages, for a small
// one-colour screen (256 × 128) and the largest two-colour one (2048 × 512).
// Three runs per screen split the time: layout alone (reading the RTF,
// measuring and breaking lines), layout with drawing, and the whole
// conversion with encoding into page data. Pages per second are counters;
// the shares are printed at the end from the same three runs.
//
// BM_LongDocument converts files from disk as the window does: a document of
// 255 pages against one of 50 MB (and one of 50 MB whose format changes at
// every letter), which stop at the same 255-page limit. Time and the peak of
// memory held during the conversion (counted at every allocation) are
// reported beside their ratio to the 255-page baseline of the same run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "bench/memory_page_sink.h"
#include "editor/main_area_conversion.h"
#include "editor/page_codec.h"
#include "editor/render/main_area_sources.h"
#include "editor/render/rich_text_layout.h"
#include "platform/render/led_font.h"
#include "platform/rtf_reader.h"

// Bytes held through operator new, and their peak since the last reset.
std::atomic<std::size_t> gLive{0}, gPeak{0};

void* CountedAlloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const std::size_t live = gLive += malloc_usable_size(p);
  std::size_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return p;
}
void CountedFree(void* p) {
  if (!p) return;
  gLive -= malloc_usable_size(p);
  std::free(p);
}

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
  return ConversionScreen(s.width, s.height, s.colourMode);
}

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

// The three documents of BM_LongDocument, written once into a temporary folder.
enum LongDoc { k255Pages, k50MB, k50MBEveryLetter };

std::filesystem::path LongDocumentFile(int which) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("main_area_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  const std::filesystem::path path = dir / ("doc" + std::to_string(which) + ".rtf");
  if (std::filesystem::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  if (which == k255Pages) {
    out << DocumentFor(kScreens[0]);
    return path;
  }
  out << "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
         "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}\\pard\\f0\\fs24 ";
  std::string para;
  if (which == k50MB) {
    for (int c = 0; c < 14; ++c) para += (c % 5 == 4) ? "ab" : "\\'d6\\'d0";
  } else {
    for (int c = 0; c < 14; ++c) para += (c % 2) ? "\\cf1 \\'d6\\'d0" : "\\cf2 a";
  }
  para += "\\par ";
  const std::size_t target = 50u << 20;
  for (std::size_t n = 0; n < target; n += para.size()) out << para;
  out << "}";
  return path;
}

struct LongResult {
  double seconds = 0, peakMB = 0;
};
LongResult gLongBaseline;

void BM_LongDocument(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::filesystem::path path = LongDocumentFile(which);
  const TScreenRecord record = RecordFor(kScreens[0]);
  std::size_t peak = 0;
  int pages = 0;
  double total = 0;
  for (auto _ : state) {
    gPeak = gLive.load();
    const std::size_t before = gLive.load();
    const auto t0 = std::chrono::steady_clock::now();
    MemorySink sink(MainPageSize(record));
    RenderRichTextFile(path, record, sink);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    pages = sink.Pages();
    peak = std::max(peak, gPeak.load() - before);
  }
  LongResult r{total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)),
               static_cast<double>(peak) / (1 << 20)};
  if (which == k255Pages) gLongBaseline = r;
  state.counters["pages"] = pages;
  state.counters["peak_MB"] = r.peakMB;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  if (gLongBaseline.seconds > 0) {
    state.counters["time_x_255p"] = r.seconds / gLongBaseline.seconds;
    state.counters["peak_x_255p"] = r.peakMB / std::max(gLongBaseline.peakMB, 1e-6);
  }
  state.SetLabel(which == k255Pages ? "255 pages"
                 : which == k50MB   ? "50 MB"
                                    : "50 MB, format at every letter");
}
BENCHMARK(BM_LongDocument)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Time and peak memory of one conversion of a long document.
LongResult MeasureLong(int which) {
  const std::filesystem::path path = LongDocumentFile(which);
  const TScreenRecord record = RecordFor(kScreens[0]);
  LongResult r;
  r.seconds = 1e9;
  for (int i = 0; i < 3; ++i) {
    gPeak = gLive.load();
    const std::size_t before = gLive.load();
    const auto t0 = std::chrono::steady_clock::now();
    MemorySink sink(MainPageSize(record));
    RenderRichTextFile(path, record, sink);
    r.seconds =
        std::min(r.seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    r.peakMB = std::max(r.peakMB, static_cast<double>(gPeak.load() - before) / (1 << 20));
  }
  return r;
}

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
  const LongResult base = MeasureLong(k255Pages);
  std::printf("long documents on 256x128x1 (to the 255-page limit):\n");
  for (int which : {k255Pages, k50MB, k50MBEveryLetter}) {
    const LongResult r = which == k255Pages ? base : MeasureLong(which);
    std::printf("  %-30s %8.3f s (x%.2f)  peak %7.2f MB (x%.2f)\n",
                which == k255Pages ? "255 pages"
                : which == k50MB   ? "50 MB"
                                   : "50 MB, format at every letter",
                r.seconds, r.seconds / base.seconds, r.peakMB, r.peakMB / std::max(base.peakMB, 1e-6));
  }
  std::filesystem::remove_all(LongDocumentFile(k255Pages).parent_path());
  benchmark::Shutdown();
  return 0;
}

void* operator new(std::size_t n) {
  return CountedAlloc(n);
}
void* operator new[](std::size_t n) {
  return CountedAlloc(n);
}
void operator delete(void* p) noexcept {
  CountedFree(p);
}
void operator delete[](void* p) noexcept {
  CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  CountedFree(p);
}
