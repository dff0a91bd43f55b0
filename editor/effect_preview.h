#pragma once
// The effect preview of the main area: plays the area's pages one after the
// other on the page image, each brought in by its entry effect, and hands
// over to the subtitle preview after each page when the screen has a
// subtitle. Qt-free and driven by a Clock (platform/clock.h), so tests play
// it on a virtual clock.
//
// The preview runs on four timers of the main window: Timer1 (next page),
// Timer2 (effect steps), Timer4 and Timer5 (the subtitle preview). They are
// PreviewTimers here, fired by Poll() from the window's event loop. Their
// 1 ms intervals step every 15 ms, the rate the cards' editor always had, and
// a page stands for 2500 ms.
//
// How the main window maps onto this file:
//   TFrm_Main::TolBtn_PreviewClick   pressed: EffectPreview::Start(),
//                                    released: EffectPreview::Stop()
//   TFrm_Main::Timer1Timer           EffectPreview::Timer1Timer()
//   TFrm_Main::Timer2Timer           EffectPreview::Timer2Timer()
//   TFrm_Main::PreviewEffectStep     EffectPreview::PreviewEffectStep()
//   Timer4Timer, Timer5Timer         the subtitle preview's handlers, installed
//                                    on Timers() (SubtitlePreviewHook)
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "editor/page_pixels.h"
#include "platform/clock.h"

enum class PreviewTimer { Timer1 = 0, Timer2 = 1, Timer4 = 2, Timer5 = 3 };

// Timers in the manner of the window toolkit's: enabling one starts its
// interval from now; changing the interval of a running one restarts it;
// setting a value it already has changes nothing. A handler runs at most once
// per Poll, as one pass of an event loop delivers one timer message. A timer
// that fired is next due one interval after its last due time, so late polls
// keep the pace; one that fell further behind catches up a single step.
//
// A timer set to catch up instead runs its handler once for every interval
// that fell due, all in the poll that finds them due, and stays on the due
// times counted from its start however late the polls come. The effect steps
// run so: on a display that holds the loop up for a frame, the steps behind
// it are taken at the next poll and the frame shows the state of its moment.
class PreviewTimers {
 public:
  // The fastest a timer steps: a 1 ms interval runs every 15 ms.
  static constexpr Clock::Duration kResolution{15};

  explicit PreviewTimers(const Clock& clock) : clock_(clock) {}

  void SetHandler(PreviewTimer t, std::function<void()> handler) { Slot(t).handler = std::move(handler); }
  void SetEnabled(PreviewTimer t, bool enabled);
  void SetInterval(PreviewTimer t, Clock::Duration interval);
  void SetCatchUp(PreviewTimer t, bool catchUp) { Slot(t).catchUp = catchUp; }
  bool Enabled(PreviewTimer t) const { return Slot(t).enabled; }
  Clock::Duration Interval(PreviewTimer t) const { return Slot(t).interval; }
  bool AnyEnabled() const;
  void DisableAll();

  // Runs the handler of every enabled timer whose time has come, earliest
  // first. Returns how many handler runs there were.
  int Poll();
  // Time until the next timer is due (0 when one is overdue); nullopt when
  // none is enabled.
  std::optional<Clock::Duration> UntilNext() const;

 private:
  struct TimerSlot {
    bool enabled = false;
    bool catchUp = false;
    Clock::Duration interval{1};
    Clock::TimePoint due{};
    unsigned armed = 0;  // counts restarts, so a handler that restarts its own timer keeps that start
    std::function<void()> handler;
  };
  TimerSlot& Slot(PreviewTimer t) { return slots_[static_cast<int>(t)]; }
  const TimerSlot& Slot(PreviewTimer t) const { return slots_[static_cast<int>(t)]; }
  void Arm(TimerSlot& s);
  void Rearm(TimerSlot& s, Clock::TimePoint now);
  Clock::Duration Period(const TimerSlot& s) const { return std::max(s.interval, kResolution); }

  const Clock& clock_;
  TimerSlot slots_[4];
};

// What the preview needs of the main window.
class EffectPreviewView {
 public:
  virtual ~EffectPreviewView() = default;
  // The page nodes of the file tree, in play order (the hidden ListBox1).
  virtual int PageNodeCount() = 0;
  virtual int TimePage() = 0;      // the screen's TimePage, 0 none
  virtual bool HasSubtitle() = 0;  // the screen's HasSubtitle is 1
  // ConfirmSaveImageEdits before the preview takes the page image.
  virtual void ResolvePendingEdits() = 0;
  // Selects the node with this text ("Page3", "TimePage3") in the file tree;
  // the selection shows the page as a click on it does.
  virtual void SelectPageNode(const std::string& nodeText) = 0;
  // Draws page `page` of Ping<N>.imf into `into` (already black and of the
  // page's size) and returns its stored InEffect; nullopt when the page was
  // not read (the picture then stays black).
  virtual std::optional<int> DecodePage(int page, PagePixels& into) = 0;
  // The page image the effects draw on, and the notice that it changed.
  virtual MutablePixelView PageImage() = 0;
  virtual void PageImageChanged() = 0;
  virtual void SetBusyCursor(bool busy) = 0;
  // "停止" on the button, screen tree, scroll box, page image and the
  // decoration button disabled.
  virtual void PreviewStarted() = 0;
  // The button released and captioned "预览", those controls enabled, and
  // the selected screen shown anew (SelectScreenNode).
  virtual void PreviewEnded() = 0;
};

// The subtitle preview's part in a run. At the start of a run it sets up its
// state and installs its handlers on Timer4 and Timer5; the main preview
// enables Timer4 after each page's effect, and the subtitle preview hands back
// by enabling Timer1 (and disabling its own timers). The run ends when all
// four timers are off, whichever handler turned the last one off.
class SubtitlePreviewHook {
 public:
  virtual ~SubtitlePreviewHook() = default;
  virtual void BeginPreview(PreviewTimers& timers) = 0;
  // The run ended or was stopped: drop the subtitle preview's pictures.
  virtual void EndPreview() {}
};

class EffectPreview {
 public:
  // Page stand time: the stored StayTime and RunSpeed are not used here.
  static constexpr Clock::Duration kStandTime{2500};

  EffectPreview(const Clock& clock, EffectPreviewView& view, std::uint32_t seed = std::random_device{}());

  PreviewTimers& Timers() { return timers_; }
  void SetSubtitleHook(SubtitlePreviewHook* hook) { subtitle_ = hook; }

  bool Running() const { return running_; }
  void Start();
  // Stops at once from any state: all four timers off.
  void Stop();
  // Runs the timers that are due; ends the run when all four are off.
  void Poll();

  void Timer1Timer();
  void Timer2Timer();
  void PreviewEffectStep(int effect);

  // The position in the play list (−1 before the first page).
  int PlayIndex() const { return playIndex_; }
  int PreviewInEffect() const { return previewInEffect_; }
  int PreviewSteps() const { return previewSteps_; }
  const PagePixels& PreviewTarget() const { return target_; }

 private:
  void EndIfIdle();
  void End();
  // The page image changed: inside a poll the window hears it once at the
  // poll's end, however many steps the poll took.
  void ImageChanged();

  PreviewTimers timers_;
  EffectPreviewView& view_;
  SubtitlePreviewHook* subtitle_ = nullptr;
  std::mt19937 random_;
  bool running_ = false;
  bool polling_ = false;
  bool imagePending_ = false;
  int pageCount_ = 0;
  int playIndex_ = -1;
  int previewInEffect_ = 1;
  int previewSteps_ = 0;
  PagePixels target_;    // PreviewTarget
  PagePixels previous_;  // PreviewPrevious
};
