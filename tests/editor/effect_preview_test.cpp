#include "editor/effect_preview.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "editor/page_effects.h"

namespace {

using namespace std::chrono_literals;

// The window as the preview sees it: pages of one colour each (page p is
// colour p), their stored effects, and a log of what the preview did.
class FakeView : public EffectPreviewView {
 public:
  FakeView(int w, int h) : image(w, h) {}
  int PageNodeCount() override { return static_cast<int>(effects.size()); }
  int TimePage() override { return timePage; }
  bool HasSubtitle() override { return subtitle; }
  void ResolvePendingEdits() override { ++resolved; }
  void SelectPageNode(const std::string& text) override { selected.push_back(text); }
  std::optional<int> DecodePage(int page, PagePixels& into) override {
    into.Fill(ColourOf(page));
    decoded.push_back(page);
    return effects.at(static_cast<std::size_t>(page - 1));
  }
  MutablePixelView PageImage() override { return image.MutableView(); }
  void PageImageChanged() override { ++repaints; }
  void SetBusyCursor(bool b) override { busy = b; }
  void PreviewStarted() override { ++started; }
  void PreviewEnded() override { ++ended; }

  static std::uint32_t ColourOf(int page) { return 0xFF000000u | static_cast<std::uint32_t>(page) << 8; }

  std::vector<int> effects;  // stored InEffect of pages 1..C
  int timePage = 0;
  bool subtitle = false;
  PagePixels image;
  std::vector<std::string> selected;
  std::vector<int> decoded;
  int resolved = 0, repaints = 0, started = 0, ended = 0;
  bool busy = false;
};

class EffectPreviewTest : public ::testing::Test {
 protected:
  // Steps the virtual clock in ticks of 15 ms, polling after each, until
  // `done` holds or `limit` passes. Returns the time taken.
  Clock::Duration RunUntil(const std::function<bool()>& done, Clock::Duration limit = 60s) {
    const auto start = clock.Now();
    while (!done() && clock.Now() - start < limit) {
      clock.Advance(15ms);
      preview.Poll();
    }
    return clock.Now() - start;
  }
  void RunFor(Clock::Duration d) {
    const auto end = clock.Now() + d;
    RunUntil([&] { return clock.Now() >= end; });
  }

  VirtualClock clock;
  FakeView view{64, 32};
  EffectPreview preview{clock, view, 1234};
};

TEST_F(EffectPreviewTest, PlaysEveryPageInOrderAndEnds) {
  view.effects = {2, 6, 10};
  view.timePage = 2;
  preview.Start();
  EXPECT_EQ(view.resolved, 1);
  EXPECT_EQ(view.started, 1);
  EXPECT_TRUE(preview.Timers().Enabled(PreviewTimer::Timer1));
  const auto took = RunUntil([&] { return !preview.Running(); });
  EXPECT_EQ(view.selected, (std::vector<std::string>{"Page1", "TimePage2", "Page3"}));
  EXPECT_EQ(view.decoded, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(view.ended, 1);
  EXPECT_FALSE(view.busy);
  // Ticks: 1 to start the first page; per page its steps, the ending step,
  // then 2500 ms of standing (the last one ends the run).
  const int ticks = 1 + (32 + 1) + (17 + 1) + (4 + 1);
  EXPECT_EQ(took, ticks * 15ms + 3 * 2505ms);
}

TEST_F(EffectPreviewTest, EffectTakesItsStepsAndEndsOnThePage) {
  view.effects = {2};
  preview.Start();
  RunFor(15ms);  // Timer1: page 1 in, effect started
  EXPECT_TRUE(preview.Timers().Enabled(PreviewTimer::Timer2));
  EXPECT_FALSE(preview.Timers().Enabled(PreviewTimer::Timer1));
  EXPECT_EQ(preview.PreviewSteps(), 32);
  EXPECT_TRUE(view.busy);
  RunFor(15ms);  // first step: the bottom row only
  EXPECT_EQ(view.image.At(0, 31), FakeView::ColourOf(1));
  EXPECT_EQ(view.image.At(0, 30), kLedBlack);
  RunFor(31 * 15ms);
  EXPECT_TRUE(preview.Timers().Enabled(PreviewTimer::Timer2));
  RunFor(15ms);  // the step that ends it
  EXPECT_FALSE(preview.Timers().Enabled(PreviewTimer::Timer2));
  EXPECT_TRUE(preview.Timers().Enabled(PreviewTimer::Timer1));
  EXPECT_EQ(preview.Timers().Interval(PreviewTimer::Timer1), 2500ms);
  EXPECT_EQ(view.image, PagePixels(64, 32, FakeView::ColourOf(1)));
  EXPECT_FALSE(view.busy);
}

TEST_F(EffectPreviewTest, ALateFrameShowsTheStateOfItsMoment) {
  // Effect 4 on 64 columns: the page comes in from the right edge, one
  // column a step, each step due 15 ms after the one before.
  view.effects = {4};
  preview.Start();
  RunFor(15ms);  // Timer1: page 1 in, steps due from here
  ASSERT_EQ(preview.PreviewSteps(), 64);
  const auto start = clock.Now();
  RunFor(2 * 15ms);
  ASSERT_EQ(preview.PreviewSteps(), 62);
  // The loop is held up for 100 ms (a frame waiting on the display): the
  // poll after it takes the six steps that fell due, and the window hears of
  // one frame.
  const int repaints = view.repaints;
  clock.Advance(100ms);
  preview.Poll();
  EXPECT_EQ(clock.Now() - start, 130ms);
  EXPECT_EQ(preview.PreviewSteps(), 64 - 130 / 15);
  EXPECT_EQ(view.repaints, repaints + 1);
  EXPECT_EQ(view.image.At(64 - 8, 0), FakeView::ColourOf(1)) << "eight columns in";
  EXPECT_EQ(view.image.At(64 - 9, 0), kLedBlack);
  // The next step keeps its due time: the ninth, at 135 ms.
  EXPECT_EQ(preview.Timers().UntilNext(), 5ms);
  clock.Advance(4ms);
  preview.Poll();
  EXPECT_EQ(preview.PreviewSteps(), 56);
  clock.Advance(1ms);
  preview.Poll();
  EXPECT_EQ(preview.PreviewSteps(), 55);
  // A stall past the effect's end finishes it in that poll: the whole page,
  // and the stand of 2500 ms from there.
  clock.Advance(5s);
  preview.Poll();
  EXPECT_FALSE(preview.Timers().Enabled(PreviewTimer::Timer2));
  EXPECT_EQ(preview.PreviewSteps(), -1);
  EXPECT_EQ(view.image, PagePixels(64, 32, FakeView::ColourOf(1)));
  EXPECT_EQ(preview.Timers().UntilNext(), 2500ms);
}

TEST_F(EffectPreviewTest, ReleasingTheButtonStopsAtOnce) {
  view.effects = {4, 4};
  preview.Start();
  RunFor(10 * 15ms);
  ASSERT_TRUE(preview.Timers().Enabled(PreviewTimer::Timer2));
  preview.Stop();
  EXPECT_FALSE(preview.Running());
  EXPECT_FALSE(preview.Timers().AnyEnabled());
  EXPECT_EQ(view.ended, 1);
  const auto decoded = view.decoded;
  RunFor(5s);
  EXPECT_EQ(view.decoded, decoded);
  EXPECT_EQ(view.ended, 1);
}

// The subtitle preview of another part: it records its turns and hands back
// after three steps of its own.
class FakeSubtitle : public SubtitlePreviewHook {
 public:
  void BeginPreview(PreviewTimers& t) override {
    timers = &t;
    ++begun;
    t.SetHandler(PreviewTimer::Timer4, [this] {
      ++turns;
      timers->SetEnabled(PreviewTimer::Timer5, true);
      timers->SetEnabled(PreviewTimer::Timer4, false);
      steps = 3;
    });
    t.SetHandler(PreviewTimer::Timer5, [this] {
      if (--steps > 0) return;
      timers->SetEnabled(PreviewTimer::Timer5, false);
      timers->SetEnabled(PreviewTimer::Timer1, true);
    });
  }
  void EndPreview() override { ++endings; }
  PreviewTimers* timers = nullptr;
  int begun = 0, turns = 0, steps = 0, endings = 0;
};

TEST_F(EffectPreviewTest, HandsOverToTheSubtitleAfterEachPage) {
  FakeSubtitle subtitle;
  preview.SetSubtitleHook(&subtitle);
  view.subtitle = true;
  view.effects = {1, 3};
  preview.Start();
  EXPECT_EQ(subtitle.begun, 1);
  RunFor(2 * 15ms);  // page 1 in, effect 1's single step
  EXPECT_TRUE(preview.Timers().Enabled(PreviewTimer::Timer4));
  EXPECT_FALSE(preview.Timers().Enabled(PreviewTimer::Timer1));
  EXPECT_EQ(view.image, PagePixels(64, 32, FakeView::ColourOf(1)));
  RunUntil([&] { return !preview.Running(); });
  EXPECT_EQ(subtitle.turns, 2);
  EXPECT_EQ(view.decoded, (std::vector<int>{1, 2}));
  EXPECT_EQ(subtitle.endings, 1);
  EXPECT_EQ(view.ended, 1);
}

TEST_F(EffectPreviewTest, EffectsSixteenToNineteenPushThePreviousPageOut) {
  view.effects = {1, 18};
  preview.Start();
  RunFor(2 * 15ms);  // page 1 shown whole
  RunFor(2505ms);    // page 2 comes in; the page image is not blanked
  EXPECT_EQ(view.decoded.size(), 2u);
  EXPECT_EQ(view.image.At(0, 0), FakeView::ColourOf(1));
  RunFor(15ms);  // first step: page 1 moved one column left, page 2's first column at the right
  EXPECT_EQ(view.image.At(62, 5), FakeView::ColourOf(1));
  EXPECT_EQ(view.image.At(63, 5), FakeView::ColourOf(2));
}

TEST_F(EffectPreviewTest, UnknownStoredEffectPlaysAsEffectOne) {
  view.effects = {200};
  preview.Start();
  RunFor(2 * 15ms);
  EXPECT_EQ(preview.PreviewInEffect(), 1);
  EXPECT_EQ(view.image, PagePixels(64, 32, FakeView::ColourOf(1)));
  RunUntil([&] { return !preview.Running(); }, 5s);
  EXPECT_FALSE(preview.Running());
}

TEST_F(EffectPreviewTest, StoredRandomPlaysASeededEffectEachPass) {
  view.effects = {0};
  std::vector<int> played;
  for (int pass = 0; pass < 12; ++pass) {
    preview.Start();
    RunFor(15ms);
    played.push_back(preview.PreviewInEffect());
    preview.Stop();
  }
  for (int e : played) {
    EXPECT_GE(e, 1);
    EXPECT_LE(e, 15);
  }
  EXPECT_GT(std::set<int>(played.begin(), played.end()).size(), 1u);
  // The same seed plays the same effects.
  FakeView other(64, 32);
  other.effects = {0};
  EffectPreview again(clock, other, 1234);
  for (int pass = 0; pass < 12; ++pass) {
    again.Start();
    clock.Advance(15ms);
    again.Poll();
    EXPECT_EQ(again.PreviewInEffect(), played[static_cast<std::size_t>(pass)]) << pass;
    again.Stop();
  }
}

TEST(PreviewTimers, OneMillisecondStepsEveryFifteen) {
  VirtualClock clock;
  PreviewTimers timers(clock);
  int fired = 0;
  timers.SetHandler(PreviewTimer::Timer2, [&] { ++fired; });
  timers.SetInterval(PreviewTimer::Timer2, 1ms);
  timers.SetEnabled(PreviewTimer::Timer2, true);
  EXPECT_EQ(timers.UntilNext(), 15ms);
  clock.Advance(14ms);
  EXPECT_EQ(timers.Poll(), 0);
  clock.Advance(1ms);
  EXPECT_EQ(timers.Poll(), 1);
  // A poll 100 ms late delivers one message, not one per missed interval,
  // and one step more at once to catch up; then the pace is the old one.
  clock.Advance(100ms);
  EXPECT_EQ(timers.Poll(), 1);
  EXPECT_EQ(timers.UntilNext(), 0ms);
  EXPECT_EQ(timers.Poll(), 1);
  EXPECT_EQ(timers.Poll(), 0);
  EXPECT_EQ(timers.UntilNext(), 15ms);
  EXPECT_EQ(fired, 3);
  // Setting the interval it has does not restart it; a new one does.
  clock.Advance(10ms);
  timers.SetInterval(PreviewTimer::Timer2, 1ms);
  EXPECT_EQ(timers.UntilNext(), 5ms);
  timers.SetInterval(PreviewTimer::Timer2, 2500ms);
  EXPECT_EQ(timers.UntilNext(), 2500ms);
}

TEST(PreviewTimers, ACatchingUpTimerKeepsTheDueTimesOfItsStart) {
  // Polls that come late by anything from 0 to 40 ms: a timer that catches
  // up has run exactly once for every 15 ms since it was enabled, at every
  // poll, and is next due on that schedule.
  VirtualClock clock;
  PreviewTimers timers(clock);
  int fired = 0;
  timers.SetHandler(PreviewTimer::Timer2, [&] { ++fired; });
  timers.SetCatchUp(PreviewTimer::Timer2, true);
  timers.SetEnabled(PreviewTimer::Timer2, true);
  const auto start = clock.Now();
  const Clock::Duration lateness[] = {0ms, 1ms, 14ms, 15ms, 16ms, 29ms, 30ms, 40ms, 3ms, 0ms};
  for (int round = 0; round < 5; ++round) {
    for (const Clock::Duration late : lateness) {
      clock.Advance(*timers.UntilNext() + late);
      timers.Poll();
      const auto since = clock.Now() - start;
      ASSERT_EQ(fired, since / 15ms) << since.count();
      ASSERT_EQ(*timers.UntilNext(), 15ms - since % 15ms) << since.count();
    }
  }
  // A handler that stops its timer ends the catching up there.
  timers.SetHandler(PreviewTimer::Timer2, [&] {
    if (++fired % 3 == 0) timers.SetEnabled(PreviewTimer::Timer2, false);
  });
  fired = 0;
  clock.Advance(200ms);
  EXPECT_EQ(timers.Poll(), 3);
  EXPECT_FALSE(timers.Enabled(PreviewTimer::Timer2));
}

TEST(PreviewTimers, TicksThatComeLateKeepThePace) {
  // Every tick comes 1 ms after its timer's due time: the steps still come
  // every 15 ms, not every 16.
  VirtualClock clock;
  PreviewTimers timers(clock);
  int fired = 0;
  timers.SetHandler(PreviewTimer::Timer2, [&] { ++fired; });
  timers.SetEnabled(PreviewTimer::Timer2, true);
  const auto start = clock.Now();
  while (fired < 100) {
    clock.Advance(*timers.UntilNext() + 1ms);
    ASSERT_EQ(timers.Poll(), 1);
  }
  EXPECT_EQ(clock.Now() - start, 100 * 15ms + 1ms);
}

}  // namespace
