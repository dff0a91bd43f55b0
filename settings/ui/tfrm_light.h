#pragma once
// The brightness dialog "亮度调整" of one screen: a manual level, up to three
// timed levels a day, or the card's own control. Each send button stores the
// dialog in SetLight<N>.ini and sends the brightness command at once through
// the main window's link (settings/brightness.h holds the rules).
#include <QDialog>
#include <array>
#include <functional>

#include "link/area_senders.h"
#include "settings/brightness.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedLayout;
class QTimeEdit;
class WorkFolder;
class Prompter;

class TFrm_Light : public QDialog {
  Q_OBJECT
 public:
  // `sendContext` gives the main window's link for the sends; without it the
  // send buttons stay off.
  TFrm_Light(QWidget* owner, int screenIndex, const WorkFolder& folder, Prompter& prompter,
             std::function<SendContext()> sendContext);

  // --- Controls, by their names ---
  QGroupBox* GrpBox_Light;
  QRadioButton *RadBtn_Hand, *RadBtn_Auto, *RadBtn_Auto2;
  QGroupBox *GrpBox_Hand, *GrpBox_Auto, *GrpBox_Auto2;
  QSlider* TrackBox_Light;
  std::array<QCheckBox*, 3> ChkBox{};
  std::array<QTimeEdit*, 3> DateTime{};
  std::array<QSlider*, 3> TrackBox_Light_Time{};
  QPushButton *Btn_Light, *Btn_Auto, *Btn_Auto2;

  // The dialog's settings as its controls hold them.
  LightSettings Settings(LightMode mode) const;

 public slots:
  void Btn_LightClick();
  void Btn_AutoClick();
  void Btn_Auto2Click();

 private:
  void FormCreate();
  void BuildControls();
  void ShowPage(LightMode mode);
  void ChkBoxClick(int g);
  void DateTimeChange(int g);
  void SendIn(LightMode mode);

  int screenIndex_;
  const WorkFolder& folder_;
  Prompter& prompter_;
  std::function<SendContext()> sendContext_;
  QStackedLayout* pages_ = nullptr;
};
