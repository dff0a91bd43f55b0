// The main window's side of the subtitle area: the panel in GrpDownTitle
// asks for what belongs to the window (change flag, send controls, the main
// page, the status panel) through its signals, and the band's preview runs
// on Timer4 and Timer5.
#include <chrono>
#include <memory>

#include "editor/effect_preview.h"
#include "editor/ui/effect_preview_driver.h"
#include "editor/ui/main_area_panel.h"
#include "editor/ui/screen_groups.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/subtitle_panel.h"
#include "editor/ui/subtitle_preview_view.h"
#include "editor/ui/tfrm_main.h"
#include "platform/clock.h"

void TFrm_Main::ConnectSubtitlePanel() {
  SubtitlePanel* p = Groups->Title;
  // Img_Title is made anew with some screens: both ask for the one of the
  // moment.
  auto strip = [this] { return WorkArea->TitleStrip(); };
  p->SetTitleStripSource(strip);
  TitlePreview = new SubtitlePreviewView(doc_, TheSystemClock(), folder_, this);
  TitlePreview->SetTitleStripSource(strip);

  // Direct connections: each request is carried out before the panel's
  // handler goes on, in the order the handler makes them.
  connect(p, &SubtitlePanel::subtitleChanged, this, [this] { SetAreaChanged(ChangedArea::Subtitle, true); });
  connect(p, &SubtitlePanel::titleSendControlsRequested, this,
          [this] { UpdateTitleSendControls(doc_.CurrentScreenIndex); });
  connect(p, &SubtitlePanel::mainSendControlsRequested, this,
          [this] { UpdateMainSendControls(doc_.CurrentScreenIndex); });
  connect(p, &SubtitlePanel::viewRefreshRequested, this, [this] {
    if (doc_.HasCurrentSlot()) ApplyScreenToView(doc_.CurrentScreen(), doc_.CurrentScreenIndex);
  });
  connect(p, &SubtitlePanel::mainFileListRequested, this,
          [this] { LoadMainFileList(doc_.CurrentScreenIndex); });
  connect(p, &SubtitlePanel::conversionFinished, this, [this] {
    const int index = doc_.CurrentScreenIndex;
    LoadTimeTemperatureSettings(index);
    ShowFirstPage(index);
    UpdateMainSendControls(index);
  });
  connect(p, &SubtitlePanel::statusCleared, this, [this] { SetStatusText(2, QString()); });
}

void TFrm_Main::LoadTitleArea(int index) {
  Groups->Title->LoadTitleArea(index);
  subtitleMode_ = Groups->Title->DisplayMode();
}

void TFrm_Main::Timer4Timer() {
  TitlePreview->RunDue();
}

void TFrm_Main::Timer5Timer() {
  TitlePreview->RunDue();
}

namespace {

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

}  // namespace

void TFrm_Main::ConnectSubtitlePreview() {
  auto turns = std::make_shared<SubtitleTurns>(*TitlePreview, [this] { return MainPanel->ScreenIndex(); });
  previewDriver_->Preview().SetSubtitleHook(turns.get());
  connect(TitlePreview, &SubtitlePreviewView::handedBack, this, [turns] { turns->HandedBack(); });
  subtitleTurns_ = std::move(turns);
}
