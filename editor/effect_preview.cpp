#include "editor/effect_preview.h"

#include <algorithm>
#include <array>
#include <utility>

#include "editor/page_effects.h"

// ---------------------------------------------------------------- timers

void PreviewTimers::Arm(TimerSlot& s) {
  s.due = clock_.Now() + Period(s);
  ++s.armed;
}

void PreviewTimers::Rearm(TimerSlot& s, Clock::TimePoint now) {
  // From the due time, not from when the handler ran: a tick that comes a
  // little late must not push every later step back with it. After a long
  // stall the missed steps are dropped but one, so the run never races.
  s.due = std::max(s.due + Period(s), now);
  ++s.armed;
}

void PreviewTimers::SetEnabled(PreviewTimer t, bool enabled) {
  TimerSlot& s = Slot(t);
  if (s.enabled == enabled) return;
  s.enabled = enabled;
  if (enabled) Arm(s);
}

void PreviewTimers::SetInterval(PreviewTimer t, Clock::Duration interval) {
  TimerSlot& s = Slot(t);
  if (s.interval == interval) return;
  s.interval = interval;
  if (s.enabled) Arm(s);
}

bool PreviewTimers::AnyEnabled() const {
  return std::any_of(std::begin(slots_), std::end(slots_), [](const TimerSlot& s) { return s.enabled; });
}

void PreviewTimers::DisableAll() {
  for (TimerSlot& s : slots_) s.enabled = false;
}

int PreviewTimers::Poll() {
  const Clock::TimePoint now = clock_.Now();
  // Earliest due first; each due timer fires once in this pass.
  std::array<int, 4> order{0, 1, 2, 3};
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return slots_[a].due < slots_[b].due; });
  std::array<bool, 4> due{};
  for (int i : order) due[static_cast<std::size_t>(i)] = slots_[i].enabled && slots_[i].due <= now;
  int fired = 0;
  for (int i : order) {
    TimerSlot& s = slots_[i];
    // An earlier handler may have stopped or restarted this one.
    if (!due[static_cast<std::size_t>(i)] || !s.enabled || s.due > now) continue;
    const unsigned armed = s.armed;
    ++fired;
    if (s.handler) s.handler();
    if (!s.catchUp) {
      if (s.enabled && s.armed == armed) Rearm(s, now);
      continue;
    }
    // Each interval that fell due by now runs, unless the handler stopped or
    // restarted its timer; the next due time stays on the first's schedule.
    while (s.enabled && s.armed == armed) {
      s.due += Period(s);
      if (s.due > now) break;
      ++fired;
      if (s.handler) s.handler();
    }
  }
  return fired;
}

std::optional<Clock::Duration> PreviewTimers::UntilNext() const {
  std::optional<Clock::TimePoint> next;
  for (const TimerSlot& s : slots_) {
    if (s.enabled && (!next || s.due < *next)) next = s.due;
  }
  if (!next) return std::nullopt;
  return std::max(*next - clock_.Now(), Clock::Duration{0});
}

// --------------------------------------------------------------- preview

EffectPreview::EffectPreview(const Clock& clock, EffectPreviewView& view, std::uint32_t seed)
    : timers_(clock), view_(view), random_(seed) {
  timers_.SetHandler(PreviewTimer::Timer1, [this] { Timer1Timer(); });
  timers_.SetHandler(PreviewTimer::Timer2, [this] { Timer2Timer(); });
  timers_.SetCatchUp(PreviewTimer::Timer2, true);
}

void EffectPreview::Start() {
  pageCount_ = view_.PageNodeCount();
  playIndex_ = -1;
  view_.ResolvePendingEdits();
  const MutablePixelView page = view_.PageImage();
  target_ = PagePixels(page.width, page.height);
  previous_ = PagePixels();
  running_ = true;
  timers_.DisableAll();
  timers_.SetInterval(PreviewTimer::Timer1, Clock::Duration{1});
  timers_.SetInterval(PreviewTimer::Timer2, Clock::Duration{1});
  timers_.SetEnabled(PreviewTimer::Timer1, true);
  if (subtitle_) subtitle_->BeginPreview(timers_);
  view_.PreviewStarted();
}

void EffectPreview::Stop() {
  if (!running_) return;
  timers_.DisableAll();
  End();
}

void EffectPreview::Poll() {
  if (!running_) return;
  polling_ = true;
  timers_.Poll();
  polling_ = false;
  // One frame for all the steps the poll took; the window draws it when the
  // loop comes round, so the drawing never stands between two steps.
  if (std::exchange(imagePending_, false)) view_.PageImageChanged();
  EndIfIdle();
}

void EffectPreview::ImageChanged() {
  if (polling_)
    imagePending_ = true;
  else
    view_.PageImageChanged();
}

void EffectPreview::EndIfIdle() {
  if (running_ && !timers_.AnyEnabled()) End();
}

void EffectPreview::End() {
  running_ = false;
  previous_ = PagePixels();
  target_ = PagePixels();
  if (subtitle_) subtitle_->EndPreview();
  view_.SetBusyCursor(false);
  view_.PreviewEnded();
}

void EffectPreview::Timer1Timer() {
  using T = PreviewTimer;
  if (playIndex_ + 1 < pageCount_) {
    ++playIndex_;
    const int p = playIndex_ + 1;
    const int timePage = view_.TimePage();
    view_.SelectPageNode((timePage != 0 && p == timePage ? "TimePage" : "Page") + std::to_string(p));
    const MutablePixelView page = view_.PageImage();
    previous_ = PagePixels(target_.Width(), target_.Height());
    PagePixels decoded(target_.Width(), target_.Height());
    if (const auto stored = view_.DecodePage(p, decoded)) {
      previewInEffect_ = PreviewEffectFor(*stored, random_());
    }
    if (EffectUsesPrevious(previewInEffect_)) {
      previous_ = target_;
    } else {
      PagePixels black(page.width, page.height);
      ShowWholeTarget(black.View(), page);
      ImageChanged();
    }
    target_ = std::move(decoded);
    timers_.SetInterval(T::Timer2, Clock::Duration{1});
    timers_.SetEnabled(T::Timer2, true);
    timers_.SetEnabled(T::Timer1, false);
    previewSteps_ = EffectStepCount(previewInEffect_, target_.Width(), target_.Height());
    view_.SetBusyCursor(true);
    return;
  }
  if (!timers_.Enabled(T::Timer2) && !timers_.Enabled(T::Timer4) && !timers_.Enabled(T::Timer5)) {
    timers_.SetEnabled(T::Timer1, false);
  }
}

void EffectPreview::Timer2Timer() {
  PreviewEffectStep(previewInEffect_);
  if (!timers_.Enabled(PreviewTimer::Timer2)) previous_ = PagePixels();
}

void EffectPreview::PreviewEffectStep(int effect) {
  using T = PreviewTimer;
  timers_.SetInterval(T::Timer1, kStandTime);
  const MutablePixelView page = view_.PageImage();
  bool ended = false;
  if (effect == 1) {
    ended = true;
  } else if (--previewSteps_ < 0) {
    ended = true;
  } else {
    ApplyEffectStep(EffectStepAt(effect, target_.Width(), target_.Height(), previewSteps_), target_.View(),
                    previous_.View(), page);
  }
  if (ended) {
    // Every effect ends on the whole page, also where its last step leaves
    // columns undrawn (effect 1 is this one copy).
    ShowWholeTarget(target_.View(), page);
    timers_.SetEnabled(T::Timer2, false);
    timers_.SetEnabled(view_.HasSubtitle() ? T::Timer4 : T::Timer1, true);
  }
  ImageChanged();
  view_.SetBusyCursor(timers_.Enabled(T::Timer2));
}
