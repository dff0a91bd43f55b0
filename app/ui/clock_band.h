#pragma once
// The clock and temperature controls of the screen groups and the top band
// preview Img_TimeTemperature. The controls map to BandControls and back; the
// refresh itself (files and placement) is Qt-free (editor/time_band.h).
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QObject>
#include <QRadioButton>
#include <QTimer>

#include "editor/time_band.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class ScreenGroups;

class ClockBand : public QObject {
  Q_OBJECT
 public:
  // Adds the controls that GrpTime, Grp_TimeE and GrpTemperature lack to
  // their layouts. `timer` is Timer3, which the lists pause while they have
  // the focus.
  ClockBand(ScreenGroups* groups, QTimer* timer, Clock& clock, const WorkFolder& folder, Prompter& prompter,
            QObject* parent = nullptr);

  void SetClock(Clock& clock) { clock_ = &clock; }

  BandControls Read() const;
  // The refresh for a screen: rewrites its area files (IoError on a file
  // error) and draws the band onto `strip`.
  void Refresh(const TScreenRecord& rec, int screenIndex, QLabel* strip);
  // Fills the controls from SetTime<N> and Temperature<N>. False when an
  // empty file ended the load (no refresh follows).
  bool LoadSettings(const TScreenRecord& rec, int screenIndex);

  // GrpTime (models 0 to 3).
  QComboBox *Comb_DateTime, *Comb_TimerColor;
  QLabel* Lbl_TimeColor;
  QRadioButton *RadioBtn_Left, *RadioBtn_Center, *RadioBtn_Right;
  // Grp_TimeE (model 4).
  QCheckBox *Chk_Year, *Chk_Week, *Chk_Time;
  QComboBox *Comb_Year, *Comb_Week, *Comb_Time, *Comb_YearColor, *Comb_WeekColor, *Comb_TimeColor;
  QRadioButton *RadbtnAlign1, *RadbtnAlign2, *RadbtnAlign3;
  // GrpTemperature.
  QLabel* Lbl_Temper;
  QComboBox *Comb_TemperatureMode, *Comb_Temperature;
  QGroupBox* GrpBx_Temperature;
  QRadioButton *Rad_TempLeft, *Rad_TempCenter, *Rad_TempRight;

 signals:
  // A user changed a control: the band wants a refresh; the clock or the
  // temperature settings changed since the last send (models 0 to 3).
  void refreshWanted();
  void clockEdited();
  void temperatureEdited();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Connect();
  void ApplyColourItems(QComboBox* list, const QStringList& full, int colourMode);

  QTimer* timer_;
  Clock* clock_;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
