#pragma once
// The subtitle band's part of the preview: while the main area plays its
// pages, the band shows the stored subtitle pages the way the card does,
// static pages one at a time and scrolling pages moving in from the right
// one column per step.
//
// It is not a mode of its own but a turn taken inside the main preview:
// after each main page's entry effect the main preview calls HandOver() and
// waits; the subtitle shows one static page, or every scrolling page, and
// then calls the hand-back hook, and the main preview goes on with its next
// page. A failed read or a page of a mode the band cannot show hands back at
// once, so the main preview never waits on the band.
//
// The two timers of the window (Timer4 loads a page, Timer5 steps it) are
// kept here as due times on a Clock: the window arms one single-shot timer
// for NextDue() and calls RunDue(); a test moves a VirtualClock and calls
// RunDue() itself. A timer of the old platform set to 1 ms ticked every
// 15 ms, and that is the step rate here; the 2500 ms hold of a static page
// is kept exactly.
//
// How the main window maps onto this class:
//   preview start (" 预览 ")        -> Start(screen, N, folder)
//   main preview enables Timer4     -> HandOver()
//   subtitle preview enables Timer1 -> the hand-back hook
//   Timer4Timer / Timer5Timer      -> RunDue() when NextDue() has come
//   stopping the preview            -> Stop()
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "editor/page_codec.h"
#include "editor/screen_table.h"
#include "platform/clock.h"
#include "platform/work_folder.h"

class SubtitlePreview {
 public:
  // The rate the old platform's 1 ms timers ran at.
  static constexpr Clock::Duration kStep{15};
  // How long a static page holds before the next subtitle page is loaded.
  static constexpr Clock::Duration kStaticHold{2500};

  explicit SubtitlePreview(Clock& clock) : clock_(clock) {}

  // Called when the band has taken its turn; the main preview goes on.
  void SetHandBack(std::function<void()> hook) { handBack_ = std::move(hook); }
  // Called whenever Frame() changed.
  void SetFrameChanged(std::function<void()> hook) { frameChanged_ = std::move(hook); }

  // Preview start: page 1 next, nothing shown so far, no timer running.
  void Start(const TScreenRecord& screen, int screenNumber, const WorkFolder& folder);
  // The main area's turn is over: load the next subtitle page (after 15 ms,
  // or after 2500 ms when the last turn showed a static page).
  void HandOver();
  // Stops both timers; the frame stays as it is.
  void Stop();

  bool Running() const { return loadDue_.has_value() || stepDue_.has_value(); }
  std::optional<Clock::TimePoint> NextDue() const;
  // Runs every load and step whose time has come.
  void RunDue();

  // The band as shown: Width × 16 pixels, 0xAARRGGBB, row after row.
  const std::vector<std::uint32_t>& Frame() const { return frame_; }
  int Width() const { return width_; }
  // The 1-based number of the next subtitle page, and what the last load found.
  int PageIndex() const { return pageIndex_; }
  int PageCount() const { return pageCount_; }
  int PageMode() const { return pageMode_; }
  // Steps run so far (loads not counted); tests follow the sequence by it.
  int Steps() const { return steps_; }

 private:
  void LoadPage();  // Timer4Timer
  void Step();      // Timer5Timer: TitlePreviewStep(TitlePageMode)
  void AdvancePage();
  void GiveBack();
  void Changed();

  Clock& clock_;
  std::function<void()> handBack_, frameChanged_;
  TScreenRecord screen_{};
  int screenNumber_ = 1;
  WorkFolder folder_;
  PageFormat format_{};
  int width_ = 0;
  std::vector<std::uint32_t> frame_, strip_, outgoing_;
  int pageIndex_ = 1, pageCount_ = 0, pageMode_ = 0, scrollOffset_ = 0;
  Clock::Duration loadInterval_ = kStep;
  std::optional<Clock::TimePoint> loadDue_, stepDue_;
  int steps_ = 0;
};
