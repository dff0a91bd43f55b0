// The effect preview through the main window on a real display: the xcb
// platform on an X server (a virtual one will do: xvfb-run -a), with the
// accessibility bridge on, as a screen-reader user runs it. Effect 4 crosses
// a page of 128 columns in 128 steps and the one that ends it; the design
// steps every 15 ms, 66.7 steps a second. The window runs its own event loop
// (QEventLoop::exec, as the program does), and the steps are counted from the
// button's press to the step that shows the whole page.
//
// Twice: on the display as it is, and on one kept busy by whole-screen grabs
// (a screen recorder), where each frame's upload waits for the server before
// the loop can step again. Goal on both: within a fifth of the design's rate
// (ratio 0.8 to 1.2). Beside the rate, the frames painted and the time the
// loop spends in a tick of the steps and in a frame.
//
// Without an X display the benchmark says so and ends without a run.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/tfrm_main.h"
#include "bench/bench_summary.h"
#include "bench/null_prompter.h"
#include "editor/page_codec.h"
#include "editor/page_file.h"
#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "editor/ui/effect_preview_driver.h"
#include "editor/ui/page_canvas_widget.h"
#include "editor/ui/screen_work_area.h"
#include "platform/bytes.h"
#include "platform/gbk.h"
#include "platform/render/led_font.h"
#include "platform/work_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 128, kHeight = 32;
constexpr int kEffect = 4;  // "⑸向左拉幕": one step per column
constexpr double kDesignStepsPerSecond = 1000.0 / 15.0;
constexpr int kRepetitions = 5;

void WriteBytes(const fs::path& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}

// One two-colour screen of 128 × 32 whose main area holds one red page with
// entry effect 4.
void WriteProgramFolder(const fs::path& dir) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetName(Utf8ToGbk("屏1"));
  r.SetModel(2);
  r.SetWidth(kWidth);
  r.SetMainWidth(kWidth);
  r.SetHeight(kHeight);
  r.SetMainHeight(kHeight);
  r.SetColourMode(2);
  r.SetCommType(kCommRS232);
  r.SetComPort(1);
  r.SetHasMainArea(1);
  Bytes setup(4 + r.bytes.size());
  PutU16LE(setup, 0, 0);
  PutU16LE(setup, 2, 0);
  std::copy(r.bytes.begin(), r.bytes.end(), setup.begin() + 4);
  WriteBytes(dir / "SysSetup", setup);

  PagePixels red(kWidth, kHeight);
  red.Fill({0, 0, kWidth, kHeight}, kLedRed);
  const PageFormat format = MainPageFormat(r);
  Bytes page(PageSize(format));
  EncodePageData(format, red.View(), page);
  Bytes imf{1, MainAreaCommand(2), 0, 2, 1, kEffect, 255, 5, 7};
  imf.reserve(imf.size() + page.size() + 1);
  imf.insert(imf.end(), page.begin(), page.end());
  imf.push_back(0xAA);
  WriteBytes(dir / "Ping1.imf", imf);
  std::ofstream(dir / "ping1.lis", std::ios::binary) << "D:\\a.rtf\r\n\tPage1\r\n";
}

// The application with a stopwatch on the two things the loop does for the
// preview: the driver's tick (the steps that fell due) and a window's update
// request (the paint and its upload to the display). Between them the loop
// waits; what it waits for when it should be stepping shows as frame time.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    const bool tick = type == QEvent::Timer && receiver->objectName() == QLatin1String("PreviewTick");
    const bool frame = type == QEvent::UpdateRequest;
    if (!tick && !frame) return QApplication::notify(receiver, event);
    QElapsedTimer t;
    t.start();
    const bool done = QApplication::notify(receiver, event);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (tick) {
      ++ticks;
      tickMs += ms;
    } else {
      ++frames;
      frameMs += ms;
    }
    return done;
  }
  void Reset() { ticks = frames = 0, tickMs = frameMs = 0; }
  int ticks = 0, frames = 0;
  double tickMs = 0, frameMs = 0;
};

TimedApplication* App() {
  return static_cast<TimedApplication*>(QCoreApplication::instance());
}

struct Window {
  Window() : folder(Dir()), window(doc, folder, prompter) {
    window.show();
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    window.TreV_Ping->setCurrentItem(window.TreV_Ping->topLevelItem(0)->child(0));
    window.TreV_PingClick();
  }
  static const fs::path& Dir() {
    static const fs::path d = [] {
      const fs::path p = fs::temp_directory_path() / ("tessaview-preview-" + std::to_string(::getpid()));
      fs::create_directories(p);
      WriteProgramFolder(p);
      return p;
    }();
    return d;
  }
  NullPrompter prompter;
  WorkFolder folder;
  ScreenDocument doc;
  TFrm_Main window;
};

// A display that is slow to answer, as one is while a screen recorder grabs
// it: clients on their own connections asking for the whole screen, back to
// back, until the run ends. The server serves them in turn, so every request
// of the program waits behind their grabs.
class ScreenGrabbers {
 public:
  explicit ScreenGrabbers(int count) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([](std::stop_token stop) { Grab(stop); });
  }

 private:
  static void Grab(const std::stop_token& stop) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) == 0) {
      const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
      while (!stop.stop_requested()) {
        const auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr);
        if (!reply) break;
        std::free(reply);
      }
    }
    xcb_disconnect(c);
  }
  std::vector<std::jthread> threads_;
};

// Enough grabbers that the server has some 96 MB of screen to hand out
// before it answers the program: on the usual virtual screen (1280 × 1024)
// a frame then waits longer than a step lasts.
int BusyGrabbers() {
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const double bytes = 4.0 * screen.width() * screen.height();
  return std::clamp(static_cast<int>(96e6 / bytes + 0.5), 1, 32);
}

void BM_PreviewEffect4(benchmark::State& state, bool busyDisplay) {
  Window w;
  const ScreenGrabbers grabbers(busyDisplay ? BusyGrabbers() : 0);
  EffectPreview& preview = w.window.PreviewDriver().Preview();
  double steps = 0, seconds = 0, frames = 0, ticks = 0, tickMs = 0, frameMs = 0;
  for (auto _ : state) {
    QEventLoop loop;
    // The effect has ended when Timer2 is off once the page came in. A look
    // every 5 ms is a wake-up the loop hardly notices.
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QElapsedTimer elapsed;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
      if (preview.PlayIndex() >= 0 && !preview.Timers().Enabled(PreviewTimer::Timer2)) loop.quit();
      if (elapsed.elapsed() > 30000) loop.quit();
    });
    App()->Reset();
    elapsed.start();
    w.window.TolBtn_Preview->trigger();
    watch.start(5);
    loop.exec();
    const double s = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    const bool ended = preview.PlayIndex() >= 0 && preview.PreviewSteps() == -1;
    frames += App()->frames, ticks += App()->ticks;
    frameMs += App()->frameMs, tickMs += App()->tickMs;
    w.window.TolBtn_Preview->trigger();
    if (!ended) {
      state.SkipWithError("the effect did not end");
      return;
    }
    state.SetIterationTime(s);
    // Timer1's tick that brings the page in, then 128 steps and the one
    // that ends it.
    steps += 1 + kWidth + 1;
    seconds += s;
  }
  state.counters["steps_per_s"] = steps / seconds;
  state.counters["ratio"] = steps / seconds / kDesignStepsPerSecond;
  state.counters["frames_per_s"] = frames / seconds;
  state.counters["frame_ms"] = frames > 0 ? frameMs / frames : 0;
  state.counters["tick_ms"] = ticks > 0 ? tickMs / ticks : 0;
}
BENCHMARK_CAPTURE(BM_PreviewEffect4, idle_display, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_PreviewEffect4, busy_display, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(kRepetitions);

class PreviewReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!IsSummaryRun(run)) continue;
      const std::string& name = run.run_name.function_name;  // "BM_PreviewEffect4/idle_display"
      rows_[name.substr(name.find('/') + 1)] = {CounterOf(run, "steps_per_s"), CounterOf(run, "frames_per_s"),
                                                CounterOf(run, "tick_ms"), CounterOf(run, "frame_ms")};
    }
  }
  void PrintSummary() const {
    std::printf("\nEffect %d on a %d-column page through the window (xcb), median of %d runs\n", kEffect,
                kWidth, kRepetitions);
    if (rows_.empty()) std::printf("  no run\n");
    for (const auto& [name, r] : rows_) {
      const double ratio = r.stepsPerSecond / kDesignStepsPerSecond;
      std::printf(
          "  %-13s %5.1f steps/s against the design's %.1f: ratio %.2f (goal: 0.80 to 1.20): %s\n"
          "  %-13s %5.1f frames/s; in the loop a tick of steps takes %.2f ms, a frame (paint, upload) "
          "%.2f ms\n",
          name.c_str(), r.stepsPerSecond, kDesignStepsPerSecond, ratio,
          ratio >= 0.8 && ratio <= 1.2 ? "goal met" : "GOAL MISSED", "", r.framesPerSecond, r.tickMs,
          r.frameMs);
    }
  }

 private:
  struct Row {
    double stepsPerSecond = 0, framesPerSecond = 0, tickMs = 0, frameMs = 0;
  };
  std::map<std::string, Row> rows_;
};

// True when an X server answers at DISPLAY.
bool XDisplayAnswers() {
  if (!std::getenv("DISPLAY")) return false;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool ok = xcb_connection_has_error(c) == 0;
  xcb_disconnect(c);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!XDisplayAnswers()) {
    std::fprintf(stderr,
                 "%s: skipped: no X display answers (DISPLAY is %s). It measures the preview on the xcb "
                 "platform; run it under a virtual display:\n  xvfb-run -a %s\n",
                 argv[0], std::getenv("DISPLAY") ? "set, but no server answers" : "not set", argv[0]);
    return 0;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The bridge is on for screen-reader users; each repaint then also tells
  // the accessibility bus, which is part of what a step costs.
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 0);
  int code = 0;
  {
    TimedApplication app(argc, argv);
    InstallLedFontSubstitutes();
    PreviewReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
  }
  std::error_code ec;
  fs::remove_all(Window::Dir(), ec);
  benchmark::Shutdown();
  return code;
}
