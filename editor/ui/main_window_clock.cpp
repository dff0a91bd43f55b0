// The main window's clock and temperature band (Timer3, the controls, the
// settings load) and its time areas on the time page: thin forwards to
// ClockBand and TimeAreaLabels.
#include <QCheckBox>

#include "editor/ui/clock_band.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/tfrm_main.h"
#include "editor/ui/time_area_labels.h"
#include "platform/command_guard.h"

void TFrm_Main::BuildClockParts() {
  TimeBand = new ClockBand(Groups, Timer3, *clock_, folder_, prompter_, this);
  TimeAreas = new TimeAreaLabels(WorkArea, *clock_, folder_, prompter_, this);
  // A user's change: its own command, so a file error shows its own box.
  connect(TimeBand, &ClockBand::refreshWanted, this,
          [this] { GuardCommand(prompter_, [this] { UpdateTimeTemperaturePreview(); }); });
  connect(TimeBand, &ClockBand::clockEdited, this, [this] { SetAreaChanged(ChangedArea::Clock, true); });
  connect(TimeBand, &ClockBand::temperatureEdited, this,
          [this] { SetAreaChanged(ChangedArea::Temperature, true); });
}

void TFrm_Main::SetClock(Clock& clock) {
  clock_ = &clock;
  TimeBand->SetClock(clock);
  TimeAreas->SetClock(clock);
}

void TFrm_Main::Timer3Timer() {
  const TScreenRecord* r = RecordAt(doc_.CurrentScreenIndex);
  const QLabel* strip = WorkArea->TimeStrip();
  if (!r || r->Model() == 4 || !strip || strip->isHidden()) return;
  // A folder that cannot be written would otherwise stack a box every 500 ms.
  timer3Guard_.Run([this] { UpdateTimeTemperaturePreview(); });
}

void TFrm_Main::UpdateTimeTemperaturePreview() {
  const int index = doc_.CurrentScreenIndex;
  const TScreenRecord* r = RecordAt(index);
  if (!r) return;
  TimeBand->Refresh(*r, index, WorkArea->TimeStrip());
}

void TFrm_Main::LoadTimeTemperatureSettings(int index) {
  const TScreenRecord* r = RecordAt(index);
  if (!r) return;
  if (TimeBand->LoadSettings(*r, index)) UpdateTimeTemperaturePreview();
}

void TFrm_Main::TickClockTime() {
  // As a click does: the box, its lists and the refresh.
  if (!TimeBand->Chk_Time->isChecked()) TimeBand->Chk_Time->click();
}

bool TFrm_Main::AddTimeArea(const TimeAreaRequest& request, const std::string& clockCaption) {
  return TimeAreas->AddTimeArea(request, clockCaption);
}

void TFrm_Main::LoadSignTime(int screenNumber, int) {
  // One SignTime<N> per screen for its one time page: the page adds nothing.
  TimeAreas->LoadSignTime(screenNumber);
}
