#include "app/ui/main_clock_view.h"

#include <QCheckBox>

#include "app/ui/clock_band.h"
#include "app/ui/tfrm_main.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/time_area_labels.h"

void MainClockView::Build() {
  window_.TimeBand = new ClockBand(window_.Groups, window_.Timer3, *clock_, folder_, prompter_, &window_);
  window_.TimeAreas = new TimeAreaLabels(window_.WorkArea, *clock_, folder_, prompter_, &window_);
  // A user's change: its own command, so a file error shows its own box.
  connect(window_.TimeBand, &ClockBand::refreshWanted, this,
          [this] { GuardCommand(prompter_, [this] { Refresh(); }); });
  connect(window_.TimeBand, &ClockBand::clockEdited, this,
          [this] { window_.SetAreaChanged(ChangedArea::Clock, true); });
  connect(window_.TimeBand, &ClockBand::temperatureEdited, this,
          [this] { window_.SetAreaChanged(ChangedArea::Temperature, true); });
}

void MainClockView::SetClock(Clock& clock) {
  clock_ = &clock;
  window_.TimeBand->SetClock(clock);
  window_.TimeAreas->SetClock(clock);
}

void MainClockView::Tick() {
  const QLabel* strip = window_.WorkArea->TimeStrip();
  if (!doc_.HasCurrentSlot() || doc_.CurrentScreen().Model() == 4 || !strip || strip->isHidden()) return;
  // A folder that cannot be written would otherwise stack a box every 500 ms.
  timer3Guard_.Run([this] { Refresh(); });
}

void MainClockView::Refresh() {
  if (!doc_.HasCurrentSlot()) return;
  window_.TimeBand->Refresh(doc_.CurrentScreen(), doc_.CurrentScreenIndex, window_.WorkArea->TimeStrip());
}

void MainClockView::LoadSettings(int index) {
  if (index < 0 || index >= kScreenSlots) return;
  if (window_.TimeBand->LoadSettings(doc_.Screen(index), index)) Refresh();
}

void MainClockView::CheckClockTime() {
  // As a click does: the box, its lists and the refresh.
  QCheckBox* box = window_.TimeBand->Chk_Time;
  if (!box->isChecked()) box->click();
}
