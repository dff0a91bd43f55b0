#include "app/ui/main_subtitle_view.h"

#include <chrono>
#include <functional>

#include "app/ui/main_area_panel.h"
#include "app/ui/screen_groups.h"
#include "app/ui/tfrm_main.h"
#include "editor/effect_preview.h"
#include "editor/page_canvas.h"
#include "editor/ui/effect_preview_driver.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/subtitle_panel.h"
#include "editor/ui/subtitle_preview_view.h"
#include "platform/clock.h"

// The effect preview's run and the subtitle band's turns in it. After each
// main page's entry effect the run enables Timer4; here that means "the
// band's turn": the band plays on its own timer while Timer5 stays enabled,
// so the run is not taken for idle, and its hand-back enables Timer1 for the
// next main page.
class SubtitleTurns final : public SubtitlePreviewHook {
 public:
  SubtitleTurns(SubtitlePreviewView& view, std::function<int()> screenIndex)
      : view_(view), screenIndex_(std::move(screenIndex)) {}

  void BeginPreview(PreviewTimers& timers) override {
    timers_ = &timers;
    view_.Start(screenIndex_());
    timers.SetHandler(PreviewTimer::Timer4, [this] {
      timers_->SetEnabled(PreviewTimer::Timer4, false);
      timers_->SetInterval(PreviewTimer::Timer5, std::chrono::hours(1));
      timers_->SetEnabled(PreviewTimer::Timer5, true);
      view_.HandOver();
    });
    timers.SetHandler(PreviewTimer::Timer5, [] {});
  }
  void EndPreview() override {
    timers_ = nullptr;
    view_.Stop();
  }
  void HandedBack() {
    if (!timers_) return;  // a late hand-back of a run that ended
    timers_->SetEnabled(PreviewTimer::Timer5, false);
    timers_->SetEnabled(PreviewTimer::Timer1, true);
  }

 private:
  SubtitlePreviewView& view_;
  std::function<int()> screenIndex_;
  PreviewTimers* timers_ = nullptr;
};

MainSubtitleView::MainSubtitleView(TFrm_Main& window, ScreenDocument& doc, const WorkFolder& folder,
                                   Prompter& prompter)
    : window_(window), doc_(doc), folder_(folder), prompter_(prompter) {}

MainSubtitleView::~MainSubtitleView() = default;

void MainSubtitleView::Connect() {
  SubtitlePanel* p = window_.Groups->Title();
  // Img_Title is made anew with some screens: both ask for the one of the
  // moment.
  auto strip = [this] { return window_.WorkArea->TitleStrip(); };
  p->SetTitleStripSource(strip);
  window_.TitlePreview = new SubtitlePreviewView(doc_, TheSystemClock(), folder_, &window_);
  window_.TitlePreview->SetTitleStripSource(strip);

  // Direct connections: each request is carried out before the panel's
  // handler goes on, in the order the handler makes them.
  connect(p, &SubtitlePanel::subtitleChanged, this,
          [this] { window_.SetAreaChanged(ChangedArea::Subtitle, true); });
  connect(p, &SubtitlePanel::titleSendControlsRequested, this,
          [this] { window_.UpdateTitleSendControls(doc_.CurrentScreenIndex); });
  connect(p, &SubtitlePanel::mainSendControlsRequested, this,
          [this] { window_.UpdateMainSendControls(doc_.CurrentScreenIndex); });
  connect(p, &SubtitlePanel::viewRefreshRequested, this, [this] {
    if (doc_.HasCurrentSlot()) window_.ApplyScreenToView(doc_.CurrentScreen(), doc_.CurrentScreenIndex);
  });
  connect(p, &SubtitlePanel::mainFileListRequested, this,
          [this] { window_.LoadMainFileList(doc_.CurrentScreenIndex); });
  connect(p, &SubtitlePanel::conversionFinished, this, [this] {
    const int index = doc_.CurrentScreenIndex;
    window_.LoadTimeTemperatureSettings(index);
    window_.ShowFirstPage(index);
    window_.UpdateMainSendControls(index);
  });
  connect(p, &SubtitlePanel::statusCleared, this, [this] { window_.SetStatusText(2, QString()); });
  connect(p, &SubtitlePanel::titlePageDecoded, this, [this] {
    PageCanvasModel& canvas = window_.Canvas();
    canvas.ClearUndoList();
    canvas.PushUndoSnapshot(DoneKind::ShowPage);
  });
}

void MainSubtitleView::ConnectPreview() {
  MainAreaPanel* panel = window_.MainPanel;
  turns_ = std::make_shared<SubtitleTurns>(*window_.TitlePreview, [panel] { return panel->ScreenIndex(); });
  window_.PreviewDriver().Preview().SetSubtitleHook(turns_.get());
  std::weak_ptr<SubtitleTurns> turns = turns_;
  connect(window_.TitlePreview, &SubtitlePreviewView::handedBack, this, [turns] {
    if (auto t = turns.lock()) t->HandedBack();
  });
}

void MainSubtitleView::LoadTitleArea(int index) {
  SubtitlePanel* p = window_.Groups->Title();
  p->LoadTitleArea(index);
  mode_ = p->DisplayMode();
}
