#include "app/ui/tfrm_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/ui/main_area_panel.h"
#include "app/ui/main_canvas_view.h"
#include "app/ui/main_clock_view.h"
#include "app/ui/main_link_view.h"
#include "app/ui/main_page_view.h"
#include "app/ui/main_subtitle_view.h"
#include "app/ui/screen_groups.h"
#include "app/ui/send_commands.h"
#include "editor/config_settings.h"
#include "editor/screen_view.h"
#include "editor/send_controls.h"
#include "editor/ui/area_menu.h"
#include "editor/ui/effect_preview_driver.h"
#include "editor/ui/screen_placement.h"
#include "editor/ui/screen_tree_panel.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/send_controls_view.h"
#include "link/ui/qt_link_coordinator.h"
#include "platform/command_guard.h"
#include "platform/gbk.h"
#include "platform/render/led_font.h"
#include "platform/render/qt_text.h"
#include "platform/ui/accessible_caption.h"
#include "platform/ui/hot_key.h"
#include "platform/ui/key_reach.h"
#include "platform/ui/narrow_tool_buttons.h"
#include "platform/ui/program_restart.h"
#include "platform/work_folder.h"
#include "settings/fpga_image.h"
#include "settings/screen_backup.h"
#include "settings/ui/tfrm_fpga.h"
#include "settings/ui/tfrm_light.h"
#include "settings/ui/tfrm_preset.h"
#include "settings/ui/tfrm_time_onoff.h"
#include "tools/ui/tabout_box.h"
#include "tools/ui/tfrm_cell_edit.h"
#include "tools/ui/tfrm_tablet.h"

namespace {

constexpr char kQuitQuestion[] = "你确定要退出系统吗? ";
constexpr char kQuitTitle[] = "提示";

}  // namespace

TFrm_Main::TFrm_Main(ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      doc_(doc),
      folder_(folder),
      prompter_(prompter),
      senders_(std::make_unique<SendCommands>(*this, doc, folder, prompter)),
      pages_(std::make_unique<MainPageView>(*this, doc, folder, prompter)),
      canvasView_(std::make_unique<MainCanvasView>(*this, doc, folder, prompter)),
      subtitle_(std::make_unique<MainSubtitleView>(*this, doc, folder, prompter)),
      timer6Guard_(prompter),
      clockView_(std::make_unique<MainClockView>(*this, doc, folder, prompter)) {
  setObjectName(QStringLiteral("Frm_Main"));
  setWindowTitle(QString::fromUtf8(kMainWindowTitle));
  setAccessibleName(windowTitle());
  QFont font(kSongTiFamily);
  font.setPixelSize(13);
  setFont(font);
  terminate_ = [] { QCoreApplication::exit(0); };
  paintStarter_ = StartDetachedProgram;
  BuildMenus();
  BuildToolBar();
  BuildPanes();
  BuildStatusBar();
  // The link shows its transfers in the status bar, so it comes after it.
  StartLink();
  BuildTimers();
  canvasView_->Connect();
  subtitle_->ConnectPreview();
  clockView_->Build();
  // The window is never resized, not even by its border. Its client area
  // is the part below the menu bar.
  setFixedSize(kMainClientWidth, kMainClientHeight + menuBar()->sizeHint().height());
  FormCreate();
}

TFrm_Main::~TFrm_Main() {
  // The coordinator stops its threads and drops what they posted before the
  // widgets it shows them in go; so does a running preview.
  canvasView_->StopPreview();
  link_.reset();
}

TScreenRecord* TFrm_Main::RecordAt(int index) {
  if (index < 0 || index >= kScreenSlots) return nullptr;
  return &doc_.Screen(index);
}

// ---------------------------------------------------------------- building

QAction* TFrm_Main::MenuItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

QAction* TFrm_Main::ToolButton(const char* name, const QString& caption, const QString& hint,
                               const QKeySequence& key) {
  QAction* a = ToolBar1->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  a->setShortcut(key);
  // The hint is a tool tip only: as a status tip it would take the status
  // bar's place, and the user would see it instead of the panels.
  a->setToolTip(WithShortcut(hint, key));
  if (QWidget* w = ToolBar1->widgetForAction(a)) w->setAccessibleName(caption.trimmed());
  return a;
}

void TFrm_Main::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  auto menu = [&](const char* name, const QString& caption) {
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    m->setAccessibleName(caption);
    return m;
  };
  MN_File = menu("MN_File", QStringLiteral("文件"));
  MN_Save = MenuItem(MN_File, "MN_Save", QStringLiteral("保存"));
  N18 = MenuItem(MN_File, "N18", QStringLiteral("预览"));
  N19 = MenuItem(MN_File, "N19", QStringLiteral("停止"));
  N20 = MenuItem(MN_File, "N20", QStringLiteral("退出"));
  for (QAction* a : {N18, N19}) {
    a->setVisible(false);
    a->setEnabled(false);
  }

  MN_Send = menu("MN_Send", QStringLiteral("发送"));
  N_GroupFlag = MenuItem(MN_Send, "N_GroupFlag", QStringLiteral("广播模式"));
  N_GroupFlag->setCheckable(true);
  N16 = MN_Send->addSeparator();
  N16->setObjectName(QStringLiteral("N16"));
  N8 = MenuItem(MN_Send, "N8", QStringLiteral("发送主区"));
  N_Temperature = MenuItem(MN_Send, "N_Temperature", QStringLiteral("发送温度"));
  N6 = MenuItem(MN_Send, "N6", QStringLiteral("发送时钟"));
  N11 = MenuItem(MN_Send, "N11", QStringLiteral("发送字幕"));
  N27 = MenuItem(MN_Send, "N27", QStringLiteral("发送计时"));

  MN_Setup = menu("MN_Setup", QStringLiteral("设置"));
  N7 = MenuItem(MN_Setup, "N7", QStringLiteral("设置屏参"));
  N23 = MenuItem(MN_Setup, "N23", QStringLiteral("备份屏参"));
  N24 = MenuItem(MN_Setup, "N24", QStringLiteral("导入屏参"));
  N22 = MenuItem(MN_Setup, "N22", QStringLiteral("重置屏参"));
  N21 = MenuItem(MN_Setup, "N21", QStringLiteral("校正时钟"));
  N_Subarea = MenuItem(MN_Setup, "N_Subarea", QStringLiteral("分区设置"));
  N_Reset = MenuItem(MN_Setup, "N_Reset", QStringLiteral("系统复位"));
  N_Light = MenuItem(MN_Setup, "N_Light", QStringLiteral("亮度调整"));
  N_Nodesmith = MenuItem(MN_Setup, "N_Nodesmith", QStringLiteral("网络设置"));
  for (QAction* a : {N23, N24, N_Subarea, N_Light, N_Nodesmith}) a->setVisible(false);

  MN_Tools = menu("MN_Tools", QStringLiteral("工具"));
  N_Excel = MenuItem(MN_Tools, "N_Excel", QStringLiteral("表格"));
  N9 = MenuItem(MN_Tools, "N9", QStringLiteral("写字板"));
  N10 = MenuItem(MN_Tools, "N10", QStringLiteral("画图"));

  MN_Switch = menu("MN_Switch", QStringLiteral("开关"));
  N14 = MenuItem(MN_Switch, "N14", QStringLiteral("强制开机"));
  N15 = MenuItem(MN_Switch, "N15", QStringLiteral("强制关机"));
  N_TimeONOFF = MenuItem(MN_Switch, "N_TimeONOFF", QStringLiteral("定时开关机"));

  MN_Aux = menu("MN_Aux", QStringLiteral("辅助"));
  N_LockDivide = MenuItem(MN_Aux, "N_LockDivide", QStringLiteral("锁、解屏"));
  MN_Aux->menuAction()->setVisible(false);
  MN_Language = menu("MN_Language", QStringLiteral("语言"));
  MN_Language->menuAction()->setVisible(false);
  MN_Help = menu("MN_Help", QStringLiteral("帮助"));
  // The About box opens only by the hot key.
  N17 = MenuItem(MN_Help, "N17", QStringLiteral("关于"));
  MN_Other = menu("MN_Other", QStringLiteral("其它"));
  N25 = MenuItem(MN_Other, "N25", QStringLiteral("字模下载"));
  N26 = MenuItem(MN_Other, "N26", QStringLiteral("计时设置"));
  MN_Other->menuAction()->setVisible(false);

  connect(MN_Save, &QAction::triggered, this, &TFrm_Main::TlBtn_SaveClick);
  connect(N20, &QAction::triggered, this, &TFrm_Main::ToolButton8Click);
  connect(N_GroupFlag, &QAction::triggered, this, &TFrm_Main::N_GroupFlagClick);
  connect(N8, &QAction::triggered, this, &TFrm_Main::TlBtn_MainClick);
  connect(N_Temperature, &QAction::triggered, this, &TFrm_Main::N_TemperatureClick);
  connect(N6, &QAction::triggered, this, &TFrm_Main::N6Click);
  connect(N11, &QAction::triggered, this, &TFrm_Main::N11Click);
  connect(N27, &QAction::triggered, this, &TFrm_Main::N27Click);
  connect(N7, &QAction::triggered, this, &TFrm_Main::N7Click);
  connect(N23, &QAction::triggered, this, &TFrm_Main::N23Click);
  connect(N24, &QAction::triggered, this, &TFrm_Main::N24Click);
  connect(N22, &QAction::triggered, this, &TFrm_Main::N22Click);
  connect(N21, &QAction::triggered, this, &TFrm_Main::N21Click);
  connect(N_Subarea, &QAction::triggered, this, &TFrm_Main::TlBtn_MainClick);
  connect(N_Reset, &QAction::triggered, this, &TFrm_Main::N_ResetClick);
  connect(N_Light, &QAction::triggered, this, &TFrm_Main::N_LightClick);
  connect(N_Excel, &QAction::triggered, this, &TFrm_Main::N_ExcelClick);
  connect(N9, &QAction::triggered, this, &TFrm_Main::N9Click);
  connect(N10, &QAction::triggered, this, &TFrm_Main::N10Click);
  connect(N14, &QAction::triggered, this, &TFrm_Main::N14Click);
  connect(N15, &QAction::triggered, this, &TFrm_Main::N15Click);
  connect(N_TimeONOFF, &QAction::triggered, this, &TFrm_Main::N_TimeONOFFClick);
  connect(N25, &QAction::triggered, this, &TFrm_Main::N25Click);
  connect(N26, &QAction::triggered, this, &TFrm_Main::N26Click);
}

void TFrm_Main::BuildToolBar() {
  ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
  NameOverflowButton(ToolBar1);
  TlBtn_Save = ToolButton("TlBtn_Save", QStringLiteral(" 保存 "), QStringLiteral("保存"), QKeySequence::Save);
  TolBtn_Modify = ToolButton("TolBtn_Modify", QStringLiteral("修饰"), QStringLiteral("空心"));
  TolBtn_ModifyMenu = new QMenu(this);
  TolBtn_ModifyMenu->setObjectName(QStringLiteral("PopupMenu2"));
  N_Float = MenuItem(TolBtn_ModifyMenu, "N_Float", QStringLiteral("空心"));
  N_Adumbration = MenuItem(TolBtn_ModifyMenu, "N_Adumbration", QStringLiteral("轮廓"));
  N_Solid = MenuItem(TolBtn_ModifyMenu, "N_Solid", QStringLiteral("阴影"));
  TolBtn_Modify->setMenu(TolBtn_ModifyMenu);
  if (auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(TolBtn_Modify))) {
    b->setPopupMode(QToolButton::InstantPopup);
  }
  TolBtn_Preview = ToolButton("TolBtn_Preview", QStringLiteral(" 预览 "), QStringLiteral("预览"),
                              QKeySequence(Qt::CTRL | Qt::Key_P));
  TolBtn_Preview->setCheckable(true);
  ToolBar1->addSeparator();
  TolBtn_TCP = ToolButton("TolBtn_TCP", QStringLiteral("IP连接"), QStringLiteral("连接网络"));
  TlBtn_Main = ToolButton("TlBtn_Main", QStringLiteral(" 主区 "), QStringLiteral("发送主区域数据"));
  TlBtn_Time = ToolButton("TlBtn_Time", QStringLiteral(" 时钟 "), QStringLiteral("发送时钟区域数据"));
  TlBtn_Title = ToolButton("TlBtn_Title", QStringLiteral(" 字幕 "), QStringLiteral("发送游走字幕数据"));
  ToolBar1->addSeparator();
  ToolButton6 = ToolButton("ToolButton6", QStringLiteral("表格"), QStringLiteral("表格"));
  ToolButton3 = ToolButton("ToolButton3", QStringLiteral("写字板"), QStringLiteral("打开写字板"));
  ToolButton4 = ToolButton("ToolButton4", QStringLiteral(" 画图 "), QStringLiteral("打开画笔"));
  ToolBar1->addSeparator();
  ToolButton7 = ToolButton("ToolButton7", QStringLiteral(" 开机 "), QStringLiteral("强制开机"));
  TlBtn_OFF = ToolButton("TlBtn_OFF", QStringLiteral(" 关机 "), QStringLiteral("强制关机"));
  ToolButton10 = ToolButton("ToolButton10", QStringLiteral(" 校时 "), QStringLiteral("校正时钟"));
  TolBtn_Light = ToolButton("TolBtn_Light", QStringLiteral("调亮"), QString());
  TolBtn_Light->setVisible(false);
  ToolButton1 = ToolButton("ToolButton1", QStringLiteral("FPGA"), QStringLiteral("FPGA程序下载"));
  ToolButton1->setVisible(false);
  ToolBar1->addSeparator();
  ToolButton8 = ToolButton("ToolButton8", QStringLiteral("退出"), QStringLiteral("退出"));
  // Most of these commands are on the tool bar only ("IP连接", "FPGA"): Tab
  // must reach them.
  ReachByTab(ToolBar1);
  // With every button a screen can show (IP连接, 调亮, FPGA) the bar is
  // wider than the window's fixed width at the style's spacing.
  NarrowToolButtons(ToolBar1);

  connect(TlBtn_Save, &QAction::triggered, this, &TFrm_Main::TlBtn_SaveClick);
  // The check mark is the command: a click, the shortcut and a screen
  // reader's toggle all change it, and each change runs the preview once.
  connect(TolBtn_Preview, &QAction::toggled, this, &TFrm_Main::TolBtn_PreviewClick);
  connect(TolBtn_TCP, &QAction::triggered, this, &TFrm_Main::TolBtn_TCPClick);
  connect(TlBtn_Main, &QAction::triggered, this, &TFrm_Main::TlBtn_MainClick);
  connect(TlBtn_Time, &QAction::triggered, this, &TFrm_Main::TlBtn_TimeClick);
  connect(TlBtn_Title, &QAction::triggered, this, &TFrm_Main::N11Click);
  connect(ToolButton6, &QAction::triggered, this, &TFrm_Main::ToolButton6Click);
  connect(ToolButton3, &QAction::triggered, this, &TFrm_Main::N9Click);
  connect(ToolButton4, &QAction::triggered, this, &TFrm_Main::N10Click);
  connect(ToolButton7, &QAction::triggered, this, &TFrm_Main::ToolButton7Click);
  connect(TlBtn_OFF, &QAction::triggered, this, &TFrm_Main::TlBtn_OFFClick);
  connect(ToolButton10, &QAction::triggered, this, &TFrm_Main::ToolButton10Click);
  connect(TolBtn_Light, &QAction::triggered, this, &TFrm_Main::N_LightClick);
  connect(ToolButton1, &QAction::triggered, this, &TFrm_Main::ToolButton1Click);
  connect(ToolButton8, &QAction::triggered, this, &TFrm_Main::ToolButton8Click);
}

void TFrm_Main::BuildPanes() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("Pnl_Client"));
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(2, 2, 2, 2);
  ScreenTree = new ScreenTreePanel(central);
  ScreenTree->setObjectName(QStringLiteral("Pnl_Left"));
  ScreenTree->setFixedWidth(180);
  TreV_Ping = ScreenTree->Tree();
  Pnl_ScreenGroup = ScreenTree->GroupPanel();
  LstBox_PingGroup = ScreenTree->GroupList();
  layout->addWidget(ScreenTree);
  auto* right = new QVBoxLayout;
  WorkArea = new ScreenWorkArea(Canvas(), central);
  right->addWidget(WorkArea, 1);
  Groups = new ScreenGroups(doc_, folder_, prompter_, central);
  Groups->setObjectName(QStringLiteral("Pnl_Property"));
  Groups->setFixedHeight(150);
  // The main-area file tree panel goes into GrpPrimary in place of this tree.
  MainPanel = Groups->Panel();
  TrVew_File = MainPanel->TrVew_File;
  pages_->Connect();
  subtitle_->Connect();
  right->addWidget(Groups);
  layout->addLayout(right, 1);
  setCentralWidget(central);
  // The tool buttons come first in the Tab chain; the window still opens
  // with the screen tree focused, where the work starts.
  TreV_Ping->setFocus();

  PopupMenu1 = new AreaMenu(this);
  connect(PopupMenu1, &QMenu::aboutToShow, this, &TFrm_Main::PopupMenu1Popup);
  connect(PopupMenu1, &AreaMenu::CommandChosen, this, &TFrm_Main::RunAreaCommand);
  connect(ScreenTree, &ScreenTreePanel::PopupRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(p); });
  connect(TreV_Ping, &QTreeWidget::itemClicked, this, [this] { TreV_PingClick(); });
  connect(ScreenTree, &ScreenTreePanel::ArrowKeyReleased, this, &TFrm_Main::TreV_PingKeyUp);
  connect(Groups, &ScreenGroups::fileMenuAboutToShow, this, &TFrm_Main::PopupMenu_TreePopup);

  connect(Groups, &ScreenGroups::mainSendClicked, this, &TFrm_Main::TlBtn_MainClick);
  connect(Groups, &ScreenGroups::lockClicked, this, &TFrm_Main::Btn_LockDivideClick);
  connect(Groups, &ScreenGroups::titleSendClicked, this, &TFrm_Main::BitBtn_TitleClick);
  connect(Groups, &ScreenGroups::clockSendClicked, this, &TFrm_Main::N6Click);
  connect(Groups, &ScreenGroups::temperatureSendClicked, this, &TFrm_Main::N_TemperatureClick);
}

void TFrm_Main::BuildStatusBar() {
  StatusBarE = new QStatusBar(this);
  StatusBarE->setObjectName(QStringLiteral("StatusBarE"));
  StatusBarE->setSizeGripEnabled(false);
  StatusBarE->setFixedHeight(25);
  setStatusBar(StatusBarE);
  static const int kWidths[4] = {235, 235, 260, 50};
  // The panels sit side by side, as designed: the bar's own spacing between
  // items would push the last one past the window's edge.
  auto* panels = new QWidget(StatusBarE);
  panels->setObjectName(QStringLiteral("StatusBarE_Panels"));
  auto* row = new QHBoxLayout(panels);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  static const char* kPurposes[4] = {"屏幕信息", "网络连接状态", "传送信息", "选区右下角"};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(panels);
    label->setObjectName(QStringLiteral("StatusBarE_Panel%1").arg(i));
    // No accessible name: a screen reader then reads the text the panel
    // shows (a send's result, the connection state); what the panel is for
    // is its description.
    label->setAccessibleDescription(QString::fromUtf8(kPurposes[i]));
    label->setFixedWidth(kWidths[i]);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    row->addWidget(label);
    StatusPanels[i] = label;
  }
  row->addStretch();
  // Permanent: a message shown in the bar (a status tip from anywhere) may
  // never hide what the panels say.
  StatusBarE->addPermanentWidget(panels, 1);
  ProgressB_State = new QProgressBar(StatusBarE);
  ProgressB_State->setObjectName(QStringLiteral("ProgressB_State"));
  ProgressB_State->setAccessibleName(QStringLiteral("进度"));
  ProgressB_State->setGeometry(239, 5, 229, 18);
  ProgressB_State->setTextVisible(false);
  ProgressB_State->hide();
}

void TFrm_Main::BuildTimers() {
  // The 1 ms timers of the effect and subtitle previews step every 15 ms, as
  // they did on the platform they were written for.
  struct Def {
    QTimer** timer;
    const char* name;
    int interval;
    void (TFrm_Main::*handler)();
  } defs[] = {
      {&Timer1, "Timer1", 15, &TFrm_Main::Timer1Timer},   {&Timer2, "Timer2", 15, &TFrm_Main::Timer2Timer},
      {&Timer3, "Timer3", 500, &TFrm_Main::Timer3Timer},  {&Timer4, "Timer4", 15, &TFrm_Main::Timer4Timer},
      {&Timer5, "Timer5", 15, &TFrm_Main::Timer5Timer},   {&Timer6, "Timer6", 700, &TFrm_Main::Timer6Timer},
      {&Timer7, "Timer7", 1000, &TFrm_Main::Timer8Timer}, {&Timer8, "Timer8", 1000, &TFrm_Main::Timer8Timer},
  };
  for (const Def& d : defs) {
    auto* t = new QTimer(this);
    t->setObjectName(QString::fromLatin1(d.name));
    t->setInterval(d.interval);
    connect(t, &QTimer::timeout, this, d.handler);
    *d.timer = t;
  }
}

// --------------------------------------------------------------- lifecycle

void TFrm_Main::FormCreate() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    const WindowPosition p = PlaceMainWindow(s.width(), s.height(), width(), height());
    move(s.left() + p.left, s.top() + p.top);
  }
  // Canvas state (selection, outline colour, undo list) is the page
  // canvas's own; the time-area slot and subtitle mode start here.
  timeAreaSlot_ = 1;
  subtitle_->ResetMode();
  Changes().ClearAll();
  hotKey_ = new HotKey(this);
  connect(hotKey_, &HotKey::Activated, this, &TFrm_Main::WMHotKey);
  hotKey_->Register();
  doc_.IPDelay = ReadIPDelay(folder_);
  ToolButton1->setVisible(FpgaButtonShown(folder_));
  if (const std::string why = ConfigIniRefusal(folder_); !why.empty()) prompter_.Warn(kMainWindowTitle, why);
  // The timers that run from creation on.
  for (QTimer* t : {Timer3, Timer6, Timer7, Timer8}) t->start();
}

void TFrm_Main::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  GuardCommand(prompter_, [this] { FormShow(); });
}

void TFrm_Main::FormShow() {
  subtitle_->ResetMode();
  // The lists and first colours come before the first screen is shown, so
  // that showing it is done once, with them in place.
  ProgressB_State->hide();
  Groups->FillFontList(QFontDatabase::families());
  Groups->SelectFirstColours();
  BuildScreenTree(doc_.LastScreenIndex, doc_.CurrentScreenIndex, NodeKind::Screen, QString(),
                  doc_.ScreenTable);
  // Screen 1 at every start, whatever index SysSetup stored.
  QTreeWidgetItem* first = TreV_Ping->topLevelItem(0);
  if (first && ScreenTreePanel::ScreenIndexOf(first) == 0) {
    TreV_Ping->setCurrentItem(first);
    SelectScreenNode(first, NodeKind::Screen, doc_.CurrentScreenIndex, doc_.ScreenTable);
  } else {
    if (first) {
      TreV_Ping->setCurrentItem(first);
      SelectScreenNode(first, NodeKind::Screen, doc_.CurrentScreenIndex, doc_.ScreenTable);
    }
    ApplyScreenToView(doc_.ScreenTable[0], 0);
    LoadMainFileList(0);
    LoadTitleArea(0);
    LoadTimeTemperatureSettings(0);
    ShowFirstPage(0);
  }
  // Last, as a later change of the shown page leaves them.
  RefreshSendControls(0);
  SetImageModified(false);
  Changes().ClearAll();
}

bool TFrm_Main::AskToQuit() {
  return prompter_.ConfirmOkCancel(kQuitTitle, kQuitQuestion);
}

bool TFrm_Main::FormCloseQuery() {
  bool mayClose = false;
  GuardCommand(prompter_, [&] {
    ConfirmSaveImageEdits();
    if (!AskToQuit()) return;
    // A failed write keeps the window open, so nothing is lost.
    if (tableLoaded_)
      SaveScreenSetup(folder_, doc_.LastScreenIndex, doc_.CurrentScreenIndex, doc_.ScreenTable);
    mayClose = true;
  });
  return mayClose;
}

void TFrm_Main::FormClose() {
  GuardCommand(prompter_, [this] { ConfirmSaveImageEdits(); });
  terminate_();
}

void TFrm_Main::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  closing_ = true;
  event->accept();
  FormClose();
}

void TFrm_Main::ToolButton8Click() {
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    if (!AskToQuit()) return;
    // Ends at once: no close handlers, SysSetup stays as it is on disk.
    closing_ = true;
    terminate_();
  });
}

// -------------------------------------------------------------- the tree

void TFrm_Main::BuildScreenTree(std::int32_t& maxIndex, std::int32_t& currentIndex, NodeKind kind,
                                const QString& screenText, TScreenTable& table) {
  // Read first: a damaged SysSetup leaves the tree as it was.
  LoadScreenSetup(folder_, maxIndex, currentIndex, table);
  if (&table == &doc_.ScreenTable) tableLoaded_ = true;
  ScreenTree->Fill(BuildScreenNodes(maxIndex, table));
  if (screenText.isEmpty()) return;
  QTreeWidgetItem* node = ScreenTree->FindNode(screenText, kind);
  if (!node) return;
  TreV_Ping->setCurrentItem(node);
  if (QTreeWidgetItem* screen = ScreenTreePanel::ScreenItemOf(node)) screen->setExpanded(true);
  node->setExpanded(true);
  SelectScreenNode(node, kind, currentIndex, table);
  FillScreenGroupList(maxIndex, table);
}

void TFrm_Main::SelectScreenNode(QTreeWidgetItem* node, NodeKind kind, std::int32_t& currentIndex,
                                 TScreenTable& table) {
  const int index = ScreenTreePanel::ScreenIndexOf(node);
  if (index < 0 || index >= kScreenSlots) return;
  // Whichever way the shown screen changes (click, arrow keys, a rebuilt
  // tree, a preview command), pending page edits are settled first; after a
  // click's own call this finds nothing left.
  ConfirmSaveImageEdits();
  Groups->ClearSubtitleText();
  if (index != currentIndex) {
    // The canvas belongs to the screen shown: a later save must never write
    // into a page of the screen before.
    pages_->ForgetEditedPage();
    SetImageModified(false);
  }
  currentIndex = index;
  const TScreenRecord& r = table[static_cast<std::size_t>(index)];
  Groups->ShowGroupOf(kind, r.Model() == 4);
  if (kind == NodeKind::MainArea) IsPageSelected();
  N_Subarea->setVisible(r.HasMainArea() != 1);
  TolBtn_TCP->setVisible(r.CommType() == kCommNetwork && r.Model() != 4);
  Groups->SetCaptions(ScreenGroupCaptions(index, r));
  ApplyScreenToView(r, index);
  LoadMainFileList(index);
  LoadTitleArea(index);
  LoadTimeTemperatureSettings(index);
  ShowFirstPage(index);
  if (const auto hint = ScreenTreeHint(r)) TreV_Ping->setToolTip(FromUtf8(*hint));
  SetStatusText(0, FromUtf8(ScreenStatusText(index, r)));
  RefreshSendControls(index);
  MainPanel->TrVew_FileChange();
  Timer6Timer();
}

void TFrm_Main::TreV_PingClick() {
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    // The question names the screen being left: the change flags are those
    // raised on that screen only.
    if (TScreenRecord* leaving = RecordAt(doc_.CurrentScreenIndex)) {
      if (const auto prompt = DecideLeavePrompt(Changes(), doc_.CurrentScreenIndex, *leaving)) {
        const int leavingIndex = doc_.CurrentScreenIndex;
        const bool send = prompter_.Message(kLeavePromptTitle, prompt->text, MsgIcon::Question,
                                            MsgButtons::OkCancel) == MsgAnswer::Ok;
        Changes().Clear(leavingIndex, prompt->area);
        if (send) {
          switch (prompt->area) {
            case ChangedArea::MainArea: TlBtn_MainClick(); break;
            case ChangedArea::Subtitle: BitBtn_TitleClick(); break;
            case ChangedArea::Clock: N6Click(); break;
            case ChangedArea::Temperature: N_TemperatureClick(); break;
          }
        }
      }
    }
    QTreeWidgetItem* node = TreV_Ping->currentItem();
    if (!node) return;
    SelectScreenNode(node, ScreenTreePanel::KindOf(node), doc_.CurrentScreenIndex, doc_.ScreenTable);
    FillScreenGroupList(doc_.LastScreenIndex, doc_.ScreenTable);
  });
}

void TFrm_Main::TreV_PingKeyUp() {
  GuardCommand(prompter_, [this] {
    QTreeWidgetItem* node = TreV_Ping->currentItem();
    if (!node) return;
    // No question here; SelectScreenNode settles pending page edits.
    SelectScreenNode(node, ScreenTreePanel::KindOf(node), doc_.CurrentScreenIndex, doc_.ScreenTable);
  });
}

void TFrm_Main::PopupMenu1Popup() {
  const int index = ScreenTreePanel::ScreenIndexOf(TreV_Ping->currentItem());
  if (const TScreenRecord* r = index <= doc_.LastScreenIndex ? RecordAt(index) : nullptr) {
    AreaMenuVisibility(*r);
  } else {
    PopupMenu1->ShowItems(AreaItems{});
  }
}

void TFrm_Main::AreaMenuVisibility(const TScreenRecord& record) {
  PopupMenu1->ShowItems(OfferedAreaItems(record));
}

void TFrm_Main::PopupMenu_TreePopup() {
  if (TrVew_File->topLevelItemCount() == 0) Groups->ShowTimePageItems(false);
}

void TFrm_Main::RunAreaCommand(AreaCommand command) {
  GuardCommand(prompter_, [this, command] {
    QTreeWidgetItem* node = TreV_Ping->currentItem();
    const int index = ScreenTreePanel::ScreenIndexOf(node);
    if (index < 0 || index > doc_.LastScreenIndex) return;
    ConfirmSaveImageEdits();
    // The tree's current node can move without a selection (Home, End, typing
    // a screen number), so it may name another screen than the one shown. A
    // command that is cancelled or refused leaves the shown screen current:
    // the senders must not act on a screen the view does not show.
    const std::int32_t shownIndex = doc_.CurrentScreenIndex;
    doc_.CurrentScreenIndex = index;
    const AreaCommandInfo& info = InfoOf(command);
    try {
      if (!prompter_.ConfirmOkCancel(kAreaQuestionTitle, info.question)) {
        doc_.CurrentScreenIndex = shownIndex;
        return;
      }
      // Erases, commits the record and rewrites SysSetup, or changes nothing.
      ::RunAreaCommand(command, index, folder_, doc_.ScreenTable, doc_.LastScreenIndex,
                       doc_.CurrentScreenIndex);
    } catch (...) {
      doc_.CurrentScreenIndex = shownIndex;
      throw;
    }
    TrVew_File->clear();
    if (command == AreaCommand::DelSubtitle) Groups->ClearSubtitleText();
    const QString screenText = FromUtf8(ScreenNodeText(index, doc_.Screen(index)));
    BuildScreenTree(doc_.LastScreenIndex, doc_.CurrentScreenIndex, info.selectAfter, screenText,
                    doc_.ScreenTable);
    const TScreenRecord& r = doc_.Screen(index);
    ApplyScreenToView(r, index);
    switch (command) {
      case AreaCommand::DelMain:
      case AreaCommand::DelClock:
      case AreaCommand::DelTemperature: LoadTimeTemperatureSettings(index); break;
      case AreaCommand::AddClock:
        if (r.Model() == 4)
          TickClockTime();
        else
          UpdateTimeTemperaturePreview();
        break;
      case AreaCommand::AddTemperature: UpdateTimeTemperaturePreview(); break;
      default: break;
    }
    RefreshSendControls(index);
  });
}

// ---------------------------------------------------------- screen view

void TFrm_Main::ApplyScreenToView(const TScreenRecord& r, int index) {
  const ScreenViewState v = DecideScreenView(r, index);
  const int model = r.Model();
  if (model >= 1 && model <= 4) {
    if (!v.groupFlagVisible) {
      // A cleared mark must not leave the group list showing: back on a
      // serial screen it would offer a broadcast that the sends do not make.
      N_GroupFlag->setChecked(false);
      ScreenTree->ShowGroupPanel(false, 0);
    }
    N_GroupFlag->setVisible(v.groupFlagVisible);
    N_Temperature->setVisible(true);
    N_Reset->setVisible(true);
    UpdateLockButton(r);
    Groups->ShowTimePageItems(v.timePageItemsVisible);
    N_Light->setVisible(v.lightVisible);
    TolBtn_Light->setVisible(v.lightVisible);
    SetStatusText(2, FromUtf8(v.statusPanel2));
  } else if (model == 0) {
    N_GroupFlag->setChecked(false);
    N_GroupFlag->setVisible(false);
    ScreenTree->ShowGroupPanel(false, 0);
    for (QAction* a : {N_Reset, N_Temperature, N_Light, TolBtn_Light}) a->setVisible(false);
    Groups->ShowTimePageItems(false);
    Groups->SetLockVisible(false);
    SetStatusText(2, QString());
  }
  N_TimeONOFF->setEnabled(v.timeOnOffEnabled);
  WorkArea->Apply(v);

  Groups->ApplyChoiceLists(r);
}

// -------------------------------------------------------- send controls

namespace {

PageTreeInfo PagesOf(const QTreeWidget* tree) {
  PageTreeInfo info;
  info.empty = tree->topLevelItemCount() == 0;
  if (const QTreeWidgetItem* item = tree->currentItem()) info.selectedText = ToUtf8(item->text(0));
  return info;
}

}  // namespace

static SendControlsView ViewOf(TFrm_Main* w) {
  SendControlsView v;
  v.N8 = w->N8;
  v.TlBtn_Main = w->TlBtn_Main;
  v.TolBtn_Preview = w->TolBtn_Preview;
  v.TolBtn_Modify = w->TolBtn_Modify;
  v.TlBtn_Save = w->TlBtn_Save;
  v.MN_Save = w->MN_Save;
  v.N11 = w->N11;
  v.TlBtn_Title = w->TlBtn_Title;
  v.N6 = w->N6;
  v.TlBtn_Time = w->TlBtn_Time;
  v.N_Temperature = w->N_Temperature;
  w->Groups->AddSendControls(v);
  return v;
}

bool TFrm_Main::UpdateMainSendControls(int index) {
  const TScreenRecord* r = RecordAt(index);
  if (!r) return false;
  const MainSendDecision d = DecideMainSend(folder_, index, *r, PagesOf(TrVew_File), TransferRunning());
  ViewOf(this).ApplyMain(d);
  return d.enabled;
}

bool TFrm_Main::UpdateTitleSendControls(int index) {
  const TScreenRecord* r = RecordAt(index);
  if (!r) return false;
  const TitleSendDecision d = DecideTitleSend(folder_, index, *r, TransferRunning());
  ViewOf(this).ApplyTitle(d);
  return d.enabled;
}

bool TFrm_Main::UpdateTimeSendControls(int, const TScreenRecord& record) {
  const bool enabled = DecideTimeSend(record, TransferRunning());
  ViewOf(this).ApplyTime(enabled);
  return enabled;
}

bool TFrm_Main::UpdateTemperatureSendControls(int, const TScreenRecord& record) {
  const bool enabled = DecideTemperatureSend(record, TransferRunning());
  ViewOf(this).ApplyTemperature(enabled);
  return enabled;
}

void TFrm_Main::UpdateLockButton(const TScreenRecord& record) {
  ViewOf(this).ApplyLock(DecideLockButton(record, PagesOf(TrVew_File), TransferRunning()));
}

void TFrm_Main::RefreshSendControls(int index) {
  const TScreenRecord* r = RecordAt(index);
  if (!r) return;
  UpdateMainSendControls(index);
  UpdateTitleSendControls(index);
  UpdateTimeSendControls(index, *r);
  UpdateTemperatureSendControls(index, *r);
}

void TFrm_Main::ToggleBroadcastMode() {
  const BroadcastLayout layout = ToggleBroadcast(N_GroupFlag->isChecked());
  N_GroupFlag->setChecked(layout.checked);
  ScreenTree->ShowGroupPanel(layout.groupPanelShown, layout.treeHeight);
}

void TFrm_Main::N_GroupFlagClick() {
  // The menu item has already flipped its own check mark; put it back first,
  // so the toggle decides from the state before the click and a click that
  // ends early (pending page edits that cannot be saved) leaves the mark
  // matching the pane.
  N_GroupFlag->setChecked(!N_GroupFlag->isChecked());
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    ToggleBroadcastMode();
    FillScreenGroupList(doc_.LastScreenIndex, doc_.ScreenTable);
  });
}

// ------------------------------------------------------------ commands

void TFrm_Main::TlBtn_MainClick() {
  GuardCommand(prompter_, [this] {
    const TScreenRecord* r = RecordAt(doc_.CurrentScreenIndex);
    if (!r) return;
    SendMainArea("ping" + std::to_string(ScreenNumber(doc_.CurrentScreenIndex)) + ".imf", *r,
                 doc_.CurrentScreenIndex);
  });
}

void TFrm_Main::N11Click() {
  BitBtn_TitleClick();
}

void TFrm_Main::N6Click() {
  GuardCommand(prompter_, [this] {
    const TScreenRecord* r = RecordAt(doc_.CurrentScreenIndex);
    if (!r) return;
    const int n = ScreenNumber(doc_.CurrentScreenIndex);
    const int model = r->Model();
    if (model >= 1 && model <= 3 && r->HasClock() == 1 && r->HasTemperature() == 1) {
      SendTimeTemperature("SetTime" + std::to_string(n), "Temperature" + std::to_string(n), *r,
                          doc_.CurrentScreenIndex);
    } else {
      SendClock("SetTime" + std::to_string(n), *r, doc_.CurrentScreenIndex);
    }
  });
}

void TFrm_Main::TolBtn_TCPClick() {
  GuardCommand(prompter_, [this] {
    if (const TScreenRecord* r = RecordAt(doc_.CurrentScreenIndex)) ConnectScreen(*r);
  });
}

void TFrm_Main::N7Click() {
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    PresetHooks hooks;
    hooks.screensChanged = [this](const QString& label) {
      BuildScreenTree(doc_.LastScreenIndex, doc_.CurrentScreenIndex, NodeKind::Screen, label,
                      doc_.ScreenTable);
    };
    // The dialog sends through this window's link; its transfers end here
    // like the window's own, and change no area flag.
    hooks.sendContext = [this] { return senders_->DialogContext(); };
    hooks.connectScreen = [this](const TScreenRecord& record) { ConnectScreen(record); };
    hooks.screenRemoved = [this](int index) {
      if (link_) link_->Coordinator().ScreenRemoved(index);
    };
    hooks.ipDelay = &doc_.IPDelay;
    OpenScreenParams(this, ScreenListRefs{doc_.ScreenTable, doc_.LastScreenIndex, doc_.CurrentScreenIndex},
                     folder_, prompter_, hooks);
  });
}

void TFrm_Main::N_TimeONOFFClick() {
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    if (!doc_.HasCurrentSlot()) return;
    TimeOnOffHooks hooks;
    // The dialog sends through this window's link; its transfers end here
    // like the window's own, and change no area flag.
    hooks.sendContext = [this] { return senders_->DialogContext(); };
    TFrm_TimeONOFF dialog(this, doc_.CurrentScreenIndex, GbkToUtf8(doc_.CurrentScreen().Name()), folder_,
                          prompter_, hooks);
    dialog.exec();
  });
}

void TFrm_Main::N9Click() {
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    const TScreenRecord& screen = doc_.CurrentScreen();
    Frm_Tablet = new TFrm_Tablet(doc_.CurrentScreenIndex, screen.ColourMode(), folder_, prompter_, this);
    Frm_Tablet->setAttribute(Qt::WA_DeleteOnClose);
    connect(Frm_Tablet, &QObject::destroyed, this, [this] { Frm_Tablet = nullptr; });
    Frm_Tablet->SetToolBarColour(ToolBar1->palette().color(QPalette::Window));
    Frm_Tablet->TabletTitle =
        QString::number(doc_.CurrentScreenIndex + 1) + QStringLiteral("+") + FromGbk(screen.Name());
    const PadGeometry g = WritingPadGeometry(screen);
    Frm_Tablet->PlaceEditor(g.editorWidth, g.editorHeight, g.boxClientWidth, g.boxClientHeight);
    Frm_Tablet->FitFormToEditor();
    Frm_Tablet->exec();
  });
}

void TFrm_Main::N10Click() {
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    // Nothing is reported when no paint program starts.
    StartPaintProgram(paintStarter_);
  });
}

void TFrm_Main::WMHotKey() {
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    AboutBox = new TAboutBox(this);
    AboutBox->setAttribute(Qt::WA_DeleteOnClose);
    connect(AboutBox, &QObject::destroyed, this, [this] { AboutBox = nullptr; });
    AboutBox->exec();
  });
}

// The table editor, made anew for each opening and fitted to the current
// screen's main area; its tables reach the area when a saved .bls is added.
void TFrm_Main::N_ExcelClick() {
  ToolButton6Click();
}
void TFrm_Main::ToolButton6Click() {
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    if (!doc_.HasCurrentSlot()) return;
    const TScreenRecord& s = doc_.Screen(doc_.CurrentScreenIndex);
    TFrm_CellEdit editor(ScreenNumber(doc_.CurrentScreenIndex), s.Width(), s.MainWidth(), s.MainHeight(),
                         folder_, prompter_, this);
    editor.SetPageGeometry(s.MainWidth(), s.MainHeight(), {0, 0, 0, 0}, s.ColourMode());
    editor.exec();
  });
}

// Commands carried out by other parts of the program. Until those parts are
// in place these handlers do nothing.
void TFrm_Main::N23Click() {
  GuardCommand(prompter_, [this] { BackupScreenParams(folder_, doc_.LastScreenIndex, prompter_); });
}
void TFrm_Main::N24Click() {
  GuardCommand(prompter_, [this] {
    if (!prompter_.ConfirmOkCancel(kImportQuestionTitle, kImportQuestion)) return;
    if (TransferRunning()) {
      prompter_.Warn(kBackupTitle, kImportWhileSending);
      return;
    }
    if (ImportScreenParams(folder_, prompter_) != ImportOutcome::Imported) return;
    // The imported SysSetup stays as copied: the program ends without the
    // close handler's save of the old table and starts again.
    closing_ = true;
    restartRequested_ = true;
    terminate_();
  });
}
void TFrm_Main::N_LightClick() {
  GuardCommand(prompter_, [this] {
    if (!senders_->TableLoadedOrTell() || !doc_.IsStoredScreen(doc_.CurrentScreenIndex)) return;
    Frm_Light = new TFrm_Light(this, doc_.CurrentScreenIndex, folder_, prompter_,
                               [this] { return senders_->DialogContext(); });
    Frm_Light->setAttribute(Qt::WA_DeleteOnClose);
    connect(Frm_Light, &QObject::destroyed, this, [this] { Frm_Light = nullptr; });
    Frm_Light->exec();
  });
}
void TFrm_Main::ToolButton1Click() {
  GuardCommand(prompter_, [this] {
    if (!senders_->TableLoadedOrTell() || !doc_.IsStoredScreen(doc_.CurrentScreenIndex)) return;
    Frm_FPGA = new TFrm_FPGA(this, doc_.CurrentScreenIndex, folder_, prompter_,
                             [this] { return senders_->DialogContext(); });
    Frm_FPGA->setAttribute(Qt::WA_DeleteOnClose);
    connect(Frm_FPGA, &QObject::destroyed, this, [this] { Frm_FPGA = nullptr; });
    Frm_FPGA->exec();
  });
}
void TFrm_Main::Timer6Timer() {
  // A failing record rewrite is shown once, not every 700 ms.
  if (link_) timer6Guard_.Run([this] { link_->Link().Timer6Timer(); });
}

void TFrm_Main::SetStatusText(int panel, const QString& text) {
  if (panel >= 0 && panel < 4) StatusPanels[panel]->setText(text);
}

QString TFrm_Main::StatusText(int panel) const {
  return panel >= 0 && panel < 4 ? StatusPanels[panel]->text() : QString();
}
