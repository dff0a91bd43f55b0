#pragma once
// The timed power dialog "定时开关": three daily power periods of the
// current screen. Every edit passes the rules of settings/timed_power.h;
// an accepted one rewrites the command file TimeONOFF<N> and the settings
// file TimeONOFF<N>.tme, and the send button sends the periods shown.
#include <QDialog>
#include <QPushButton>
#include <array>
#include <functional>
#include <string>

#include "link/area_senders.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"
#include "settings/timed_power.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;

// The send button. Its state is the rules' verdict and the link's together:
// the link turns it on and off by name around transfers and connection
// changes, the rules after every check, and it is on only when both allow
// and no transfer runs. Whoever spoke last does not win over the other.
class TimedSendButton : public QPushButton {
  Q_OBJECT
 public:
  TimedSendButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}
  void SetRulesAllow(bool allow);
  bool RulesAllow() const { return rules_; }
  // Asked at every change: true while a transfer runs.
  void SetRunningQuery(std::function<bool()> running) { running_ = std::move(running); }
  // A transfer ended: the link no longer holds the button.
  void LinkReleased();
  // Re-decides the shown state.
  void Refresh();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  bool rules_ = true;
  bool link_ = true;
  bool applying_ = false;
  std::function<bool()> running_;
};

struct TimeOnOffHooks {
  // The main window's link (its notify is the main window's end of a
  // transfer). Without it the send button stays off.
  std::function<SendContext()> sendContext;
};

class TFrm_TimeONOFF : public QDialog {
  Q_OBJECT
 public:
  // For screen index `screenIndex` (N = index + 1) named `screenNameUtf8`.
  // Files go to `folder`, messages to `prompter`; both outlive the dialog.
  TFrm_TimeONOFF(QWidget* owner, int screenIndex, std::string screenNameUtf8, const WorkFolder& folder,
                 Prompter& prompter, TimeOnOffHooks hooks = {});

  void LoadSettings();
  void SaveSettings();
  bool CheckTimeText(const std::string& text);
  bool CheckGroupsAndBuildCommand(int screenIndex, int timeNumber);
  void WriteCommandFile(int screenIndex, const Bytes& bytes);
  // The groups as the dialog shows them.
  PowerGroups Groups() const;

  // --- Controls, by their names ---
  QGroupBox* GroupBox1;
  QCheckBox *Check_No1, *Check_No2, *Check_No3;
  QLineEdit *MaskEdt_On1, *MaskEdt_Off1, *MaskEdt_On2, *MaskEdt_Off2, *MaskEdt_On3, *MaskEdt_Off3;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
  TimedSendButton* Btn_SendTimeONFF;
  QPushButton* Button2;
  QLabel* Lbl_State;
  QFrame* Panel1;
  QLabel *Image1, *Label8, *Label9, *Label10, *Label11;
  QFrame* Shape1;
  QLabel* Lbl_Warn;

 public slots:
  void Btn_SendTimeONFFClick();
  void Button2Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void FormCreate();
  void FormShow();
  // Check_No<g>Click and Check_No<g>MouseUp (g 1..3).
  void CheckClick(int g);
  void CheckMouseUp(int g);
  // MaskEdt_<On/Off><g>Exit and ...KeyUp, for time number k (1..6).
  void TimeExit(int k, QWidget* nextFocus);
  void TimeKeyUp(int k);
  void WMSendDone(const TransferResult& result);

  QCheckBox* Check(int g) const;
  QLineEdit* TimeEdit(int k) const;
  std::string TimeText(int k) const;
  void SetTimeText(int k, const std::string& text);
  // The time number of an edit, 0 for any other object.
  int TimeNumberOf(const QObject* o) const;

  int screenIndex_;
  std::string screenName_;
  TimeOnOffHooks hooks_;
  std::string tmeName_;
  Bytes image_;
  // A settings file that could not be read stays as it is until the user
  // changes something.
  bool keepUnreadFile_ = false;
  bool shown_ = false;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
