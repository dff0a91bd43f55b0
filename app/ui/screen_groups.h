#pragma once
// The property groups of the lower pane, one per node kind of the screen
// tree: main area GrpPrimary, subtitle GrpDownTitle, clock GrpTime (models 0
// to 3) and Grp_TimeE (model 4), temperature GrpTemperature, and the screen
// group GrpPing (never shown). The groups keep their controls to themselves:
// the window works them through the operations below and hears the user
// through the signals. The main area's file list and the subtitle panel are
// focused classes of their own and are handed out whole.
#include <QGroupBox>
#include <QWidget>
#include <string>

#include "editor/screen_document.h"
#include "editor/screen_tree_model.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class MainAreaPanel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class SubtitlePanel;
struct EntryControls;
struct SendControlsView;

// The clock controls of GrpTime and Grp_TimeE and the three clock and
// temperature groups, which the clock band adds its own controls to.
struct ClockGroupControls {
  QComboBox *Comb_DateTime, *Comb_TimerColor;
  QCheckBox* Chk_Time;
  QComboBox *Comb_YearColor, *Comb_WeekColor, *Comb_TimeColor;
  QGroupBox *GrpTime, *Grp_TimeE, *GrpTemperature;
};

class ScreenGroups : public QWidget {
  Q_OBJECT
 public:
  // The main area's file list edits the screens and page table of `doc`.
  // The panels read and write the work files of `folder` and ask through
  // `prompter`.
  ScreenGroups(ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter, QWidget* parent = nullptr);

  // Shows the group of a node kind (none for a screen node) and hides the
  // others; `model4` picks the model-4 clock group.
  void ShowGroupOf(NodeKind kind, bool model4);
  void SetCaptions(const GroupCaptions& captions);
  // Rebuilds the entry-effect list and the clock formats for a screen.
  void ApplyChoiceLists(const TScreenRecord& record);
  // The installed fonts, with "宋体" (which the program provides through its
  // substitute) first, selected.
  void FillFontList(const QStringList& families);
  // Every colour list back to its first colour.
  void SelectFirstColours();

  // The main area's file-list panel (it owns TrVew_File, its menu and N28,
  // N29) and the subtitle panel.
  MainAreaPanel* Panel() const { return panel_; }
  SubtitlePanel* Title() const { return title_; }
  ClockGroupControls ClockControls() const;
  // The send buttons of the groups, for the send-control decisions.
  void AddSendControls(SendControlsView& view) const;

  // --- The effect group of the selected page ---
  // The entry-effect value the list shows: 1 for "*静止显示", else its index.
  int InModeEffect() const;
  // Adds or removes "*静止显示" for a list of `nodeCount` nodes; no change
  // handler runs.
  void ApplyStaticDisplayRule(int nodeCount);
  // Shows a page's entry without raising the change handlers.
  void ShowEntry(const EntryControls& entry);
  // The run speed and stay time as edited, within their ranges; a typed
  // value beyond one is set back to its maximum with no second change event.
  int TakeRunSpeed();
  int TakeStayTime();
  // CheckBox1: the edit applies to the pages behind the selected one too.
  bool SpreadToFollowing() const;
  void SetEffectsEnabled(bool enabled);
  void SetInModeEnabled(bool enabled);
  // GroupBox4 whole: the edit gate allows effect edits on a page only.
  void SetEffectGroupEnabled(bool enabled);

  // --- Btn_LockDivide ---
  std::string LockCaption() const;  // UTF-8
  void SetLockCaption(const std::string& caption);
  void SetLockEnabled(bool enabled);
  void SetLockVisible(bool visible);

  // N28 and N29 of the file list's menu: shown (N28 enabled) for a screen
  // with a time page, else hidden.
  void ShowTimePageItems(bool visible);
  // Edt_Title emptied.
  void ClearSubtitleText();
  // The subtitle as the panel shows it converted into Title<N>.imf.
  void ConvertSubtitle();

 signals:
  // The user's edits of the effect group.
  void inModeChanged();
  void runSpeedChanged();
  void showTimeChanged();
  void spreadClicked();
  // The groups' buttons and the file list's menu.
  void mainSendClicked();
  void lockClicked();
  void titleSendClicked();
  void clockSendClicked();
  void temperatureSendClicked();
  void fileMenuAboutToShow();

 private:
  QGroupBox *GrpPrimary, *GrpDownTitle, *GrpTime, *Grp_TimeE, *GrpTemperature, *GrpPing;
  MainAreaPanel* panel_;
  QGroupBox* GroupBox4;
  QLabel *Lbl_InMode, *Lbl_RunSpeed, *Lbl_ShowTime;
  QComboBox* Comb_InMode;
  QSpinBox *SpEdt_RunSpeed, *SpEdt_ShowTime;
  QCheckBox* CheckBox1;
  QPushButton *BitBtn_Main, *Btn_LockDivide;
  SubtitlePanel* title_;
  QComboBox *Comb_DateTime, *Comb_TimerColor, *Comb_YearColor, *Comb_WeekColor, *Comb_TimeColor;
  QPushButton *BitBtn_Time, *BitBtn_TimeE;
  QCheckBox* Chk_Time;
  QPushButton* BlBtn_Temperature;
};
