#include "editor/ui/effect_preview_driver.h"

#include <algorithm>

#include "platform/command_guard.h"

EffectPreviewDriver::EffectPreviewDriver(EffectPreviewHooks hooks, Prompter& prompter, const Clock& clock,
                                         QObject* parent)
    : QObject(parent),
      hooks_(std::move(hooks)),
      preview_(std::make_unique<EffectPreview>(clock, static_cast<EffectPreviewView&>(*this))),
      prompter_(prompter) {
  tick_.setObjectName(QStringLiteral("PreviewTick"));
  // Woken for the next due timer rather than on a fixed beat of its own: a
  // beat that drifts against the timers' due times would miss steps.
  tick_.setSingleShot(true);
  tick_.setTimerType(Qt::PreciseTimer);
  connect(&tick_, &QTimer::timeout, this, &EffectPreviewDriver::Tick);
}

void EffectPreviewDriver::Start() {
  if (!GuardCommand(prompter_, [this] { preview_->Start(); })) {
    preview_->Stop();
    return;
  }
  ScheduleTick();
}

void EffectPreviewDriver::ScheduleTick() {
  const auto next = preview_->Running() ? preview_->Timers().UntilNext() : std::nullopt;
  if (!next) {
    tick_.stop();
    return;
  }
  // Never longer than one step: a hand-back from the subtitle band enables a
  // timer between polls, and it must not wait for the band's long one.
  tick_.start(static_cast<int>(std::min(*next, PreviewTimers::kResolution).count()));
}

void EffectPreviewDriver::Stop() {
  tick_.stop();
  preview_->Stop();
}

void EffectPreviewDriver::Tick() {
  if (!GuardCommand(prompter_, [this] { preview_->Poll(); })) preview_->Stop();
  ScheduleTick();
}

int EffectPreviewDriver::PageNodeCount() {
  return hooks_.pageNodeCount ? hooks_.pageNodeCount() : 0;
}
int EffectPreviewDriver::TimePage() {
  return hooks_.timePage ? hooks_.timePage() : 0;
}
bool EffectPreviewDriver::HasSubtitle() {
  return hooks_.hasSubtitle && hooks_.hasSubtitle();
}
void EffectPreviewDriver::ResolvePendingEdits() {
  if (hooks_.resolvePendingEdits) hooks_.resolvePendingEdits();
}
void EffectPreviewDriver::SelectPageNode(const std::string& nodeText) {
  if (hooks_.selectPageNode) hooks_.selectPageNode(nodeText);
}
std::optional<int> EffectPreviewDriver::DecodePage(int page, PagePixels& into) {
  return hooks_.decodePage ? hooks_.decodePage(page, into) : std::nullopt;
}
MutablePixelView EffectPreviewDriver::PageImage() {
  return hooks_.pageImage ? hooks_.pageImage() : MutablePixelView{};
}
void EffectPreviewDriver::PageImageChanged() {
  if (hooks_.pageImageChanged) hooks_.pageImageChanged();
}
void EffectPreviewDriver::SetBusyCursor(bool busy) {
  if (hooks_.setBusyCursor) hooks_.setBusyCursor(busy);
}
void EffectPreviewDriver::PreviewStarted() {
  if (hooks_.previewStarted) hooks_.previewStarted();
}
void EffectPreviewDriver::PreviewEnded() {
  if (hooks_.previewEnded) hooks_.previewEnded();
}
