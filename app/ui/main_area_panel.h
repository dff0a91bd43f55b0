#pragma once
// The main area's file tree TrVew_File with its two buttons and its context
// menu, as one widget that the main window embeds. It owns the tree, the
// page table of the current screen and the file commands (add, delete,
// time page, page selection); everything that belongs to the main window
// (page image, effect controls, lock button, status bar, time tool window)
// is asked for through signals, which the window connects directly so they
// run before the command goes on.
#include <QWidget>
#include <functional>

#include "editor/main_area_selection.h"
#include "editor/main_file_list.h"
#include "editor/screen_document.h"
#include "platform/prompter.h"
#include "platform/word_converter.h"
#include "platform/work_folder.h"

class QMenu;
class QAction;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class MainAreaPanel : public QWidget {
  Q_OBJECT

 public:
  // `doc` holds the screens and the page table the list edits; it outlives
  // the panel.
  MainAreaPanel(ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter, QWidget* parent = nullptr);

  // TFrm_Main.LoadMainFileList: the list of screen `screenIndex` and its
  // page table. Runs no page selection beyond the original's (a bitmap or
  // table root is selected as the list loads). A list that disagrees with
  // Ping<N>.imf is told once while its screen stays shown.
  void LoadMainFileList(int screenIndex);

  // The commands, also callable by the window's own menu items.
  void SpedBtn_AddClick();
  void SpedBtn_DelClick();
  void N28Click();
  void N29Click();
  // Page selection for the selected node (TrVew_FileChange / TrVew_FileClick).
  void TrVew_FileChange();

  const MainFileList& FileList() const { return list_; }
  int NodeCount() const { return list_.NodeCount(); }
  MainNodeRef SelectedNode() const;
  // Selects page k (or nothing for 0) without running page selection.
  void SelectPage(int k);
  int ScreenIndex() const { return screenIndex_; }
  // Whether an added file is being converted: the window is disabled, yet it
  // goes on handling events.
  bool Converting() const { return converting_; }
  // The converter for Word documents (by default the office suite on PATH).
  void SetWordConverter(WordConverter converter) { converter_ = std::move(converter); }

  // The entry effect the list shows, as stored: 1 for "*静止显示", else its
  // index (the window sets this; by default the document's CurrentInEffect).
  std::function<int()> InModeEffect;
  // The state of the check box "以下设置为当前状态".
  std::function<bool()> SpreadToFollowing;

  QTreeWidget* TrVew_File = nullptr;
  QToolButton* SpedBtn_Add = nullptr;
  QToolButton* SpedBtn_Del = nullptr;
  QMenu* PopupMenu_Tree = nullptr;
  QAction* N28 = nullptr;  // "设置时间页"
  QAction* N29 = nullptr;  // "取消时间页"

 signals:
  // IsPageSelected, the edit gate: the delete button, the effect group and
  // the page image's cursor by the selected node.
  void editGateRequested();
  // ConfirmSaveImageEdits: resolve pending edits of the page image.
  void confirmSaveImageEditsRequested();
  // The static-display item rule of Comb_InMode, for a tree of `nodeCount`.
  void staticDisplayRuleRequested(int nodeCount);
  // TFrm_Main.UpdateMainSendControls.
  void updateSendControlsRequested();
  // MainAreaChanged takes `value`.
  void mainAreaChangedSet(int value);
  // Status panel 2; empty clears it.
  void statusTextChanged(const QString& text);
  // ProgressB_State.
  void progressChanged(int value, int maximum, bool visible);
  // The window is disabled while a conversion runs.
  void busyChanged(bool busy);
  // Page selection's effect on the window's controls (lock button, effect
  // controls); followed by showPageRequested for a page node.
  void pageSelectionApplied(const MainSelectionView& view);
  // Decode page k of Ping<N>.imf onto Img_Screen and make it EditedPage;
  // 0: fill the page image black (the area became empty).
  void showPageRequested(int page);
  // The clock and count-time tool window: show it for time page k, or close
  // it (k = 0) and free the time labels.
  void timeToolRequested(int page);
  // The eight time-area records of the window were cleared (time page
  // cancelled).
  void timeAreasCleared();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RebuildTree(MainNodeRef select);
  MainNodeRef RefOf(QTreeWidgetItem* item) const;
  QTreeWidgetItem* ItemOf(MainNodeRef ref) const;
  void SelectNode(MainNodeRef ref);
  void FinishConversion();
  void ApplyTimeMenu(const MainSelectionView& v);
  QString ConvertingText() const;
  void AddChosenFile(const std::string& path);

  ScreenDocument& doc_;
  MainFileList list_;
  int screenIndex_ = 0;
  bool loadedOnce_ = false;
  bool disagreementTold_ = false;
  bool filling_ = false;
  bool converting_ = false;
  WordConverter converter_;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
