// The main window's clock band and time areas by their handler names: each
// forwards to MainClockView (main_clock_view.h) or to the time areas.
#include "app/ui/main_clock_view.h"
#include "app/ui/tfrm_main.h"
#include "editor/ui/time_area_labels.h"

void TFrm_Main::SetClock(Clock& clock) {
  clockView_->SetClock(clock);
}

void TFrm_Main::Timer3Timer() {
  clockView_->Tick();
}

void TFrm_Main::UpdateTimeTemperaturePreview() {
  clockView_->Refresh();
}

void TFrm_Main::LoadTimeTemperatureSettings(int index) {
  clockView_->LoadSettings(index);
}

void TFrm_Main::TickClockTime() {
  clockView_->CheckClockTime();
}

bool TFrm_Main::AddTimeArea(const TimeAreaRequest& request, const std::string& clockCaption) {
  return TimeAreas->AddTimeArea(request, clockCaption);
}

void TFrm_Main::LoadSignTime(int screenNumber, int) {
  // One SignTime<N> per screen for its one time page: the page adds nothing.
  TimeAreas->LoadSignTime(screenNumber);
}
