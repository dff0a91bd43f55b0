#pragma once
// The main window's clock and temperature band (Timer3, the controls, the
// settings load) and its time areas on the time page. The band is ClockBand
// and the areas TimeAreaLabels; this holds the clock they read and keeps a
// failing refresh to one box per run of failures.
#include <QObject>
#include <string>

#include "editor/screen_document.h"
#include "platform/clock.h"
#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class TFrm_Main;
struct TimeAreaRequest;

class MainClockView : public QObject {
 public:
  // `window` holds the groups, the work area and Timer3; it and `doc`
  // outlive the view.
  MainClockView(TFrm_Main& window, ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter)
      : window_(window), doc_(doc), timer3Guard_(prompter), folder_(folder), prompter_(prompter) {}

  // Makes the window's TimeBand and TimeAreas and wires the band's edits;
  // once, after the panes and timers are built.
  void Build();
  void SetClock(Clock& clock);
  // Timer3: the band of models 0 to 3 follows the clock while it is shown.
  void Tick();
  // The band of the current screen redrawn from its controls.
  void Refresh();
  void LoadSettings(int index);
  // Chk_Time checked as by a click (a clock added on model 4).
  void CheckClockTime();

 private:
  TFrm_Main& window_;
  ScreenDocument& doc_;
  Clock* clock_ = &TheSystemClock();
  RepeatingGuard timer3Guard_;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
