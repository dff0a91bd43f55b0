#pragma once
// The main window of Tessaview. It maps its controls to the rules of the
// focused classes beside it (screen tree, work area, property groups, area
// menu, send controls) and keeps the method names the rest of the program
// calls. Handlers of commands that other parts of the program carry out are
// wired here and forward to those parts.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "editor/area_layout.h"
#include "editor/main_area_selection.h"
#include "editor/page_canvas.h"
#include "editor/page_file.h"
#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "editor/screen_tree_model.h"
#include "link/link_coordinator.h"
#include "platform/clock.h"
#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/ui/paint_program.h"
#include "platform/work_folder.h"

class AreaMenu;
class EffectPreviewDriver;
struct PageSaveResult;
class ClockBand;
class TimeAreaLabels;
class TFrm_Time;
struct TimeAreaRequest;
class MainAreaPanel;
class QtLinkCoordinator;
class HotKey;
class ScreenGroups;
class SendCommands;
class MainPageView;
class MainLinkView;
class MainCanvasView;
class MainSubtitleView;
class MainClockView;
class ScreenTreePanel;
class ScreenWorkArea;
class SubtitlePreviewView;
class QTreeWidget;
class QTreeWidgetItem;
class QListWidget;
class QPushButton;
class QComboBox;
class QLineEdit;
class QCheckBox;
class QGroupBox;
class QTextEdit;
class TAboutBox;
class TFrm_Tablet;
class TFrm_Light;
class TFrm_FPGA;

inline constexpr char kMainWindowTitle[] = "Tessaview图文编辑系统";
inline constexpr int kMainClientWidth = 798, kMainClientHeight = 528;

// The window's areas are classes of their own, each owning its state: the
// send commands with the change flags (SendCommands), the page list's view
// (MainPageView), what the link shows of its transfers (MainLinkView), the
// page image with the effect preview (MainCanvasView), the subtitle
// (MainSubtitleView) and the clock band (MainClockView). The handlers keep
// their names here and forward to them.
class TFrm_Main : public QMainWindow {
  Q_OBJECT
 public:
  // `doc` is the program's screen document, `folder` its program folder and
  // `prompter` what asks and tells; all three outlive the window, which
  // hands the folder and the prompter to the dialogs it opens.
  TFrm_Main(ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter, QWidget* parent = nullptr);
  ~TFrm_Main() override;

  // --- Seams to the parts of the program built beside this window ---
  // "A transfer is running", as the link coordinator knows it. While it is
  // true, re-deciding the send controls never enables one.
  void SetTransferRunningQuery(std::function<bool()> query) { transferRunning_ = std::move(query); }
  // Runs first whenever pending edits of the shown page are settled (tests
  // count the settlings or make one fail).
  void SetConfirmSaveImageEditsHook(std::function<void()> hook) { confirmSaveImageEdits_ = std::move(hook); }
  // What ending the program does (tests replace it).
  void SetTerminateHandler(std::function<void()> handler) { terminate_ = std::move(handler); }
  void SetPaintStarter(DetachedStarter starter) { paintStarter_ = std::move(starter); }
  bool TransferRunning() const { return transferRunning_ && transferRunning_(); }
  // The link coordinator of the window's senders (null only while the
  // window is being built or destroyed).
  QtLinkCoordinator* Link() const { return link_.get(); }
  // A new link on other ports or another clock (tests); nothing may run.
  void RestartLink(LinkPorts ports);
  ScreenDocument& Document() { return doc_; }
  // A command replaced the configuration on disk and ended the run: main
  // starts the program anew once the window is gone.
  bool RestartRequested() const { return restartRequested_; }
  // The page canvas behind Img_Screen and the effect preview
  // (main_canvas_view.h).
  PageCanvasModel& Canvas();
  EffectPreviewDriver& PreviewDriver();

  // --- The window's own operations ---
  void BuildScreenTree(std::int32_t& maxIndex, std::int32_t& currentIndex, NodeKind kind,
                       const QString& screenText, TScreenTable& table);
  void SelectScreenNode(QTreeWidgetItem* node, NodeKind kind, std::int32_t& currentIndex,
                        TScreenTable& table);
  void ApplyScreenToView(const TScreenRecord& record, int index);
  bool UpdateMainSendControls(int index);
  bool UpdateTitleSendControls(int index);
  bool UpdateTimeSendControls(int index, const TScreenRecord& record);
  bool UpdateTemperatureSendControls(int index, const TScreenRecord& record);
  void UpdateLockButton(const TScreenRecord& record);
  void ToggleBroadcastMode();
  void AreaMenuVisibility(const TScreenRecord& record);
  void ConfirmSaveImageEdits();
  // The editing parts mark the current screen's areas as changed; the
  // senders clear the mark of the screen they sent.
  ChangeFlags& Changes();
  // MainAreaChanged, SubtitleChanged, ClockChanged, TemperatureChanged of
  // the current screen.
  void SetAreaChanged(ChangedArea area, bool changed);
  void RefreshSendControls(int index);

  // --- Forwarded to the parts that carry them out (see the .cpp) ---
  void SendMainArea(const std::string& fileName, const TScreenRecord& record, int index);
  void SendClock(const std::string& fileName, const TScreenRecord& record, int index);
  void SendTimeTemperature(const std::string& clockFile, const std::string& temperatureFile,
                           const TScreenRecord& record, int index);
  void ConnectScreen(const TScreenRecord& record);
  void LoadMainFileList(int index);
  void LoadTitleArea(int index);
  void LoadTimeTemperatureSettings(int index);
  void UpdateTimeTemperaturePreview();
  // The clock the band and the time areas read (tests set a virtual one).
  void SetClock(Clock& clock);
  // Chk_Time checked as by a click (a clock added on model 4).
  void TickClockTime();
  // The tool window's add: a new time area in slot request.areaIndex; false
  // when nothing was stored or SignTime<N> could not be written.
  bool AddTimeArea(const TimeAreaRequest& request, const std::string& clockCaption);
  // The time labels of screen N from SignTime<N> (the time page is shown).
  void LoadSignTime(int screenNumber, int pageNumber);
  // The glyph file of the clock tool window to the current screen.
  void SendGlyphData(const std::string& fileName, const TScreenRecord& record, int index);
  void FillScreenGroupList(std::int32_t maxIndex, const TScreenTable& table);
  // The edit gate: true while a page node is selected; sets the delete
  // button, the effect group and the page image's cursor.
  bool IsPageSelected();
  void ShowFirstPage(int index);
  void SetImageModified(bool modified);
  // Page k of Ping<N>.imf of the current screen onto Img_Screen, scaled to
  // fit; its entry fills the effect controls without raising their change
  // handlers. k = 0 fills the page image black.
  void ShowPage(int page);
  // TFrm_Main.EncodePage: the top-left width x height pixels of the canvas
  // as one page of LED page data for the screen (the page canvas saves
  // through it; the conversion encodes in the file-list panel).
  void EncodePage(const TScreenRecord& screen, const QImage& canvas, std::span<std::uint8_t> dest, int width,
                  int height);
  // TFrm_Main.DecodeImfPage: reads page `page` of `fileName` into `bitmap`
  // and loads its entry into the effect controls (signals blocked).
  ImfPageRead DecodeImfPage(const TScreenRecord& screen, const std::string& fileName, int page,
                            QImage& bitmap);
  // TFrm_Main.WritePageEffect: the entry of the selected page (and, with
  // CheckBox1, the pages behind it).
  void WritePageEffect(int inEffect, int outEffect, int runSpeed, int stayTime);
  // Drops a floating selection with paste and writes the canvas as page
  // `page` of screen `screenIndex`'s Ping<N>.imf (editor/page_save.h).
  PageSaveResult SaveEditedPage(const TScreenRecord& screen, int screenIndex, int page);
  void PreviewEffectStep(const TScreenRecord& screen, int effect);
  // The page of the current screen that Img_Screen shows (0: none).
  int EditedPage() const;
  // True once SysSetup was read: a table that never loaded describes no
  // real screen to send to or to save.
  bool TableLoaded() const { return tableLoaded_; }
  // The end of every transfer started by the window's senders.
  void TransferEnded(const TransferResult& result);

  // The caption of Btn_LockDivide, "锁定" or "解锁".
  void SetLockCaption(const std::string& caption);

  // Status-bar panels 0 to 3.
  void SetStatusText(int panel, const QString& text);
  QString StatusText(int panel) const;

  // --- Controls, by their names ---
  QMenu *MN_File, *MN_Send, *MN_Setup, *MN_Tools, *MN_Switch, *MN_Aux, *MN_Language, *MN_Help, *MN_Other;
  QAction *MN_Save, *N18, *N19, *N20;
  QAction *N_GroupFlag, *N16, *N8, *N_Temperature, *N6, *N11, *N27;
  QAction *N7, *N23, *N24, *N22, *N21, *N_Subarea, *N_Reset, *N_Light, *N_Nodesmith;
  QAction *N_Excel, *N9, *N10;
  QAction *N14, *N15, *N_TimeONOFF;
  QAction *N_LockDivide, *N17, *N25, *N26;

  QToolBar* ToolBar1;
  QAction *TlBtn_Save, *TolBtn_Modify, *TolBtn_Preview, *TolBtn_TCP, *TlBtn_Main, *TlBtn_Time, *TlBtn_Title,
      *ToolButton6, *ToolButton3, *ToolButton4, *ToolButton7, *TlBtn_OFF, *ToolButton10, *TolBtn_Light,
      *ToolButton1, *ToolButton8;
  QMenu* TolBtn_ModifyMenu;  // PopupMenu2
  QAction *N_Float, *N_Adumbration, *N_Solid;
  // "全选(&A)" of the page image's menu, invisible like its other items.
  QAction* N_Select = nullptr;

  QStatusBar* StatusBarE;
  QLabel* StatusPanels[4];
  QProgressBar* ProgressB_State;

  QTimer *Timer1, *Timer2, *Timer3, *Timer4, *Timer5, *Timer6, *Timer7, *Timer8;

  ScreenTreePanel* ScreenTree;
  QTreeWidget* TreV_Ping;
  QWidget* Pnl_ScreenGroup;
  QListWidget* LstBox_PingGroup;
  AreaMenu* PopupMenu1;
  ScreenWorkArea* WorkArea;
  ScreenGroups* Groups;
  // The main area's file-list panel in GrpPrimary and its page tree, which
  // the send controls read.
  QTreeWidget* TrVew_File;
  MainAreaPanel* MainPanel;
  // The subtitle band's turn in the preview (Timer4 and Timer5).
  SubtitlePreviewView* TitlePreview = nullptr;
  // The clock and temperature controls with Img_TimeTemperature, and the
  // time areas of the time page.
  ClockBand* TimeBand = nullptr;
  TimeAreaLabels* TimeAreas = nullptr;
  // The clock and count-time tool window while the time page is shown.
  QPointer<TFrm_Time> Frm_Time;

  TAboutBox* AboutBox = nullptr;
  TFrm_Tablet* Frm_Tablet = nullptr;
  TFrm_Light* Frm_Light = nullptr;
  TFrm_FPGA* Frm_FPGA = nullptr;

 public slots:
  // Menu, tool bar and button handlers.
  void TlBtn_SaveClick();
  void ToolButton8Click();
  void N_GroupFlagClick();
  void TlBtn_MainClick();
  void N_TemperatureClick();
  void N6Click();
  void N11Click();
  void BitBtn_TitleClick();
  void N27Click();
  void N7Click();
  void N23Click();
  void N24Click();
  void N22Click();
  void N21Click();
  void N_ResetClick();
  void N_LightClick();
  void N_ExcelClick();
  void N9Click();
  void N10Click();
  void N14Click();
  void N15Click();
  void N_TimeONOFFClick();
  void N25Click();
  void N26Click();
  void TolBtn_PreviewClick();
  void TolBtn_TCPClick();
  void TlBtn_TimeClick();
  void ToolButton6Click();
  void ToolButton7Click();
  void TlBtn_OFFClick();
  void ToolButton10Click();
  void ToolButton1Click();
  void Btn_LockDivideClick();
  void WMHotKey();
  // Screen tree.
  void TreV_PingClick();
  void TreV_PingKeyUp();
  void PopupMenu1Popup();
  void PopupMenu_TreePopup();
  void RunAreaCommand(AreaCommand command);
  // Timers.
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();
  void Timer4Timer();
  void Timer5Timer();
  void Timer6Timer();
  void Timer8Timer();
  // The effect group's change handlers.
  void Comb_InModeChange();
  void SpEdt_RunSpeedChange();
  void SpEdt_ShowTimeChange();
  void CheckBox1Click();
  // The page canvas: decorations, colour inversion, select all, Esc.
  void N_FloatClick();
  void N_AdumbrationClick();
  void N_SolidClick();
  void PopupMenu2Popup();
  void ToolButton4Click();
  void N_SelectClick();
  void FormKeyDown(int key);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // FormKeyDown: Esc drops the page image's selection wherever the focus is.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  // FormCloseQuery: true when the window may close.
  bool FormCloseQuery();
  void FormClose();
  bool AskToQuit();

  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void BuildTimers();
  void BuildPanes();
  QAction* MenuItem(QMenu* menu, const char* name, const QString& caption);
  QAction* ToolButton(const char* name, const QString& caption, const QString& hint,
                      const QKeySequence& key = {});
  void StartLink(LinkPorts ports = {});
  // The record of a 0-based screen index, or nullptr outside the table.
  TScreenRecord* RecordAt(int index);

  ScreenDocument& doc_;
  const WorkFolder& folder_;
  Prompter& prompter_;

  std::function<bool()> transferRunning_;
  std::function<void()> confirmSaveImageEdits_;
  std::function<void()> terminate_;
  DetachedStarter paintStarter_;
  HotKey* hotKey_ = nullptr;
  bool shown_ = false;
  bool closing_ = false;
  bool restartRequested_ = false;
  // SysSetup is written at close only once it was read: a table that never
  // loaded (a damaged file) must not be written over the user's file.
  bool tableLoaded_ = false;
  // The selected time-area slot.
  int timeAreaSlot_ = 1;
  // The send commands with the change flags; before the canvas, whose
  // edits raise a flag.
  std::unique_ptr<SendCommands> senders_;
  // The page list's view of the main area: the page shown and the effect
  // group.
  std::unique_ptr<MainPageView> pages_;
  // Before the widgets: the page canvas that the page image shows, and the
  // effect preview that plays on it.
  std::unique_ptr<MainCanvasView> canvasView_;
  // The subtitle panel's requests and the band's turns in the preview.
  std::unique_ptr<MainSubtitleView> subtitle_;
  RepeatingGuard timer6Guard_;
  // The clock the band and the time areas read, and Timer3's refresh.
  std::unique_ptr<MainClockView> clockView_;
  // What the coordinator shows its transfers in; it outlives the coordinator.
  std::unique_ptr<MainLinkView> linkView_;
  // Last: the coordinator goes before the widgets it shows its transfers in.
  std::unique_ptr<QtLinkCoordinator> link_;
};
