#pragma once
// Runs the effect preview (editor/effect_preview.h) in the window's event
// loop: one Qt timer polls the preview's four timers on the system clock,
// set each time for the next of them that falls due (and at most one step
// ahead), while a run lasts. The window supplies what the preview needs of it
// as hooks, so the driver knows no control of the window.
//
// An error of a tick (a damaged Ping<N>.imf) ends the run with the error
// box: the same page would fail again on every tick.
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/effect_preview.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

struct EffectPreviewHooks {
  std::function<int()> pageNodeCount;
  std::function<int()> timePage;
  std::function<bool()> hasSubtitle;
  std::function<void()> resolvePendingEdits;
  std::function<void(const std::string&)> selectPageNode;
  std::function<std::optional<int>(int page, PagePixels& into)> decodePage;
  std::function<MutablePixelView()> pageImage;
  std::function<void()> pageImageChanged;
  std::function<void(bool)> setBusyCursor;
  std::function<void()> previewStarted;
  std::function<void()> previewEnded;
};

class EffectPreviewDriver : public QObject, private EffectPreviewView {
  Q_OBJECT
 public:
  // `prompter` shows what ends a preview step.
  EffectPreviewDriver(EffectPreviewHooks hooks, Prompter& prompter, const Clock& clock = TheSystemClock(),
                      QObject* parent = nullptr);

  EffectPreview& Preview() { return *preview_; }
  bool Running() const { return preview_->Running(); }
  // TolBtn_PreviewClick, pressed and released.
  void Start();
  void Stop();
  // One poll now (the Qt timer calls it when the next timer falls due).
  void Tick();

 private:
  void ScheduleTick();
  int PageNodeCount() override;
  int TimePage() override;
  bool HasSubtitle() override;
  void ResolvePendingEdits() override;
  void SelectPageNode(const std::string& nodeText) override;
  std::optional<int> DecodePage(int page, PagePixels& into) override;
  MutablePixelView PageImage() override;
  void PageImageChanged() override;
  void SetBusyCursor(bool busy) override;
  void PreviewStarted() override;
  void PreviewEnded() override;

  EffectPreviewHooks hooks_;
  std::unique_ptr<EffectPreview> preview_;
  QTimer tick_;

  Prompter& prompter_;
};
