#pragma once
// The property groups of the lower pane, one per node kind of the screen
// tree: main area GrpPrimary, subtitle GrpDownTitle, clock GrpTime (models 0
// to 3) and Grp_TimeE (model 4), temperature GrpTemperature, and the screen
// group GrpPing (never shown). Their contents beyond the controls named here
// belong to the areas' own editors.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QWidget>

#include "editor/screen_document.h"
#include "editor/screen_tree_model.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class MainAreaPanel;
class SubtitlePanel;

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

  QGroupBox *GrpPrimary, *GrpDownTitle, *GrpTime, *Grp_TimeE, *GrpTemperature, *GrpPing;
  // Main area: the file-list panel (it owns TrVew_File, its menu and N28,
  // N29) and the effect group GroupBox4.
  MainAreaPanel* Panel;
  QTreeWidget* TrVew_File;
  QMenu* PopupMenu_Tree;
  QAction *N28, *N29;
  QGroupBox* GroupBox4;
  QComboBox* Comb_InMode;
  QSpinBox *SpEdt_RunSpeed, *SpEdt_ShowTime;
  QCheckBox* CheckBox1;
  QPushButton *BitBtn_Main, *Btn_LockDivide;
  // Subtitle: the panel in GrpDownTitle, and its controls the window uses.
  SubtitlePanel* Title;
  QLineEdit* Edt_Title;
  QComboBox *Comb_Font, *Comb_TitleColor;
  QPushButton* BitBtn_Title;
  // Clock, models 0 to 3, and model 4.
  QComboBox *Comb_DateTime, *Comb_TimerColor, *Comb_YearColor, *Comb_WeekColor, *Comb_TimeColor;
  QPushButton *BitBtn_Time, *BitBtn_TimeE;
  QCheckBox* Chk_Time;
  // Temperature.
  QPushButton* BlBtn_Temperature;
};
