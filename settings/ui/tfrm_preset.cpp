/*
 * Shows a dialog for editing the parameters of every screen in a shared screen table. It has a
 * list of screens, tabs for hardware, serial, network and software settings, a tab that
 * re-addresses a networked card, a scan tab, and a bottom row with the automatic clock-set time
 * and the send buttons. Each user edit becomes a PresetEdit for Apply. Apply replaces the current
 * record with ApplyPresetEdit's result and calls ShowScreenParams, which renders
 * DescribeShownScreen's PresetView into the controls with their signals blocked and then saves the
 * table. The dialog is reached through OpenScreenParams after a password prompt. Its done override
 * runs FormClose once, whichever way the dialog is closed.
 */
#include "settings/ui/tfrm_preset.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "editor/text_helpers.h"
#include "editor/work_files.h"
#include "platform/command_guard.h"
#include "platform/gbk.h"
#include "platform/net_delay.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"
#include "platform/serial_port.h"
#include "platform/ui/accessible_caption.h"
#include "platform/ui/delay_box.h"
#include "platform/ui/ip_edit.h"
#include "platform/ui/ip_field_edit.h"
#include "platform/ui/led_input_style.h"
#include "platform/work_folder.h"
#include "settings/param_sender.h"
#include "settings/ui/tpassword_dlg.h"

namespace {

// These are the notices shown by ApplyMemory, ApplySendType and ApplyBaudRate.
constexpr char kMemoryWarning[] = "请与配套控制卡存储容量对照，不符可能\r导致信息显示错误!";
constexpr char kRs232OneScreen[] = "RS232接口只能应用于单机单屏模式,一机多屏模式\r必须采用RS485接口.";
constexpr char kOneBaudRate[] = "一机多屏时，所有显示屏的波特率必须一致。";

// Creates a plain label with no object name. Callers that keep the label as a member set the name
// themselves.
QLabel* Caption(const char* text, QWidget* parent) {
  return new QLabel(FromUtf8(text), parent);
}

// A label whose text the program changes: screen readers read the shown text,
// the description says what it is for.
QLabel* Figure(const char* name, const char* purpose, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setAccessibleDescription(FromUtf8(purpose));
  return l;
}

template <class W>
W* Named(W* w, const char* name, const QString& accessible) {
  w->setObjectName(name);
  w->setAccessibleName(accessible);
  return w;
}

// The label becomes the combo's buddy, so the label's shortcut moves focus to the combo. The
// combo's accessible name is the label's text at creation time.
QComboBox* Combo(const char* name, QLabel* label, QWidget* parent, const QStringList& items = {}) {
  auto* c = Named(new QComboBox(parent), name, label->text());
  c->addItems(items);
  label->setBuddy(c);
  return c;
}

// Creates a spin box with a range and a step. lo and hi bound both the arrows and any value the
// program assigns.
QSpinBox* SpinEdit(const char* name, QLabel* label, QWidget* parent, int lo, int hi, int step) {
  auto* s = Named(new QSpinBox(parent), name, label->text());
  s->setRange(lo, hi);
  s->setSingleStep(step);
  // Typing is off: the value changes by its arrows only.
  if (auto* edit = s->findChild<QLineEdit*>()) edit->setReadOnly(true);
  label->setBuddy(s);
  return s;
}

// Tells a click on the line that was already the selected one: such a click
// changes no row, yet chooses the screen again.
class SameLineClick : public QObject {
 public:
  // The filter object is parented to the list, so it is deleted with the list and needs no owner
  // of its own. Mouse presses go to the list's viewport, not the list itself, which is why the
  // filter is installed there.
  SameLineClick(QListWidget* list, std::function<void()> chosenAgain)
      : QObject(list), list_(list), chosenAgain_(std::move(chosenAgain)) {
    list->viewport()->installEventFilter(this);
    QObject::connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
      // ListV_PageClick runs only when the clicked row equals the row recorded at the press, and
      // that row is recorded only if it was already current. For example, with row 2 current,
      // clicking row 2 calls chosenAgain_. Clicking row 3 records -1 and calls nothing, because
      // currentRowChanged handles that case. The reset to -1 keeps one press from counting twice.
      if (item && list_->row(item) == pressedRow_ && pressedRow_ >= 0) chosenAgain_();
      pressedRow_ = -1;
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      // Before the list handles the press, while the row it would change
      // is still the current one.
      const int row = list_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row();
      // A press on empty space gives row -1, which is never recorded.
      pressedRow_ = row >= 0 && row == list_->currentRow() ? row : -1;
    }
    // The base result is false, so the press still reaches the list and changes the selection as
    // usual.
    return QObject::eventFilter(watched, event);
  }

 private:
  QListWidget* list_;
  std::function<void()> chosenAgain_;
  int pressedRow_ = -1;
};

// Clearing and refilling the combo emits signals, so callers run Fill with the combo blocked
// (Render blocks all its inputs). An index of -1 leaves no item chosen.
void Fill(QComboBox* c, const std::vector<std::string>& items, int index) {
  c->clear();
  for (const auto& item : items) c->addItem(FromUtf8(item));
  c->setCurrentIndex(index);
}

}  // namespace

// The controls must exist before they are connected. FormCreate comes last because it reads
// edt_ReIPDelay and CombCOMM and renders the first screen.
TFrm_Preset::TFrm_Preset(QWidget* owner, ScreenListRefs screens, const WorkFolder& folder, Prompter& prompter,
                         PresetHooks hooks)
    : QDialog(owner), screens_(screens), folder_(folder), prompter_(prompter), hooks_(std::move(hooks)) {
  setObjectName("Frm_Preset");
  setWindowTitle(FromUtf8("设置屏参"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The font is set on the dialog, so every child control inherits it.
  setFont(QFont(FromUtf8("宋体")));
  BuildControls();
  ConnectControls();
  FormCreate();
}

void TFrm_Preset::BuildControls() {
  Label1 = Caption("显示屏列表", this);
  Label1->setObjectName("Label1");
  ListV_Page = Named(new QListWidget(this), "ListV_Page", Label1->text());
  ListV_Page->setStyleSheet("QListWidget { background: black; color: aqua; }");
  Label1->setBuddy(ListV_Page);
  SpBtn_Add = Named(new QToolButton(this), "SpBtn_Add", FromUtf8("添加显示屏"));
  SpBtn_Add->setText("+");
  SpBtn_Add->setToolTip(SpBtn_Add->accessibleName());
  SpBtn_Dec = Named(new QToolButton(this), "SpBtn_Dec", FromUtf8("删除显示屏"));
  SpBtn_Dec->setText(QString(QChar(0x2212)));
  SpBtn_Dec->setToolTip(SpBtn_Dec->accessibleName());
  Chk_SelectAll = Named(new QCheckBox(FromUtf8("群发"), this), "Chk_SelectAll", FromUtf8("群发"));
  Chk_SelectAll->setVisible(false);

  // Bottom row. The automatic clock-set controls are disabled until their
  // screen's model offers the function.
  Check_AutoRevT = Named(new QCheckBox(FromUtf8("自动校时"), this), "Check_AutoRevT", FromUtf8("自动校时"));
  Lbl_Hour = Caption("时", this);
  Lbl_Hour->setObjectName("Lbl_Hour");
  Edt_Hour = Named(new QLineEdit("00", this), "Edt_Hour", Lbl_Hour->text());
  Lbl_Minute = Caption("分", this);
  Lbl_Minute->setObjectName("Lbl_Minute");
  Edt_Minute = Named(new QLineEdit("00", this), "Edt_Minute", Lbl_Minute->text());
  auto spin = [this](const char* name, const char* caption, Qt::ArrowType arrow) {
    auto* b = Named(new QToolButton(this), name, FromUtf8(caption));
    b->setArrowType(arrow);
    b->setFixedSize(16, 10);
    b->setAutoRepeat(true);
    return b;
  };
  SpinBtn_HourUp = spin("SpinBtn_HourUp", "时 增加", Qt::UpArrow);
  SpinBtn_HourDown = spin("SpinBtn_HourDown", "时 减少", Qt::DownArrow);
  SpinBtn_MinuteUp = spin("SpinBtn_MinuteUp", "分 增加", Qt::UpArrow);
  SpinBtn_MinuteDown = spin("SpinBtn_MinuteDown", "分 减少", Qt::DownArrow);
  // The clock-set row starts disabled. RenderAutoTime enables it when the shown screen's view
  // allows it.
  Check_AutoRevT->setEnabled(false);
  SetTimeControlsEnabled(false);
  for (QLineEdit* e : {Edt_Hour, Edt_Minute}) {
    e->setMaxLength(2);
    e->setFixedWidth(28);
    e->setFocusPolicy(Qt::ClickFocus);  // not in the tab order
    // The key filter: digits and "." only.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.]*"), e));
    e->setStyleSheet(LedInputStyle("QLineEdit"));
  }
  Lbl_State = Figure("Lbl_State", "参数加载结果", this);
  Btn_Connect = Named(new QPushButton(FromUtf8("连接"), this), "Btn_Connect", FromUtf8("连接"));
  BitBtn3 = Named(new QPushButton(FromUtf8("加载"), this), "BitBtn3", FromUtf8("加载"));
  BitBtn2 = Named(new QPushButton(FromUtf8("关闭"), this), "BitBtn2", FromUtf8("关闭"));
  // The form has no default button: Enter in the address or port field
  // must not connect, send or close. A button is pressed by Space.
  for (QPushButton* b : {Btn_Connect, BitBtn3, BitBtn2}) b->setAutoDefault(false);
  // Without the main window's link there is nothing to send through: a
  // button that did nothing would look like a send that worked.
  BitBtn3->setEnabled(static_cast<bool>(hooks_.sendContext));
  Btn_Connect->setEnabled(static_cast<bool>(hooks_.connectScreen));

  // The tabs are added at indexes 0, 1 and 2. ShowTab reinserts a hidden page at 1, or at 2 for
  // the scan page when the network page is present, to restore this order.
  RzPageControl1 = Named(new QTabWidget(this), "RzPageControl1", FromUtf8("屏参"));
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  TabShet_IP = new QWidget;
  TabShet_IP->setObjectName("TabShet_IP");
  TabSht_Scan = new QWidget;
  TabSht_Scan->setObjectName("TabSht_Scan");
  RzPageControl1->addTab(TabSheet1, FromUtf8("屏参设置"));
  RzPageControl1->addTab(TabShet_IP, FromUtf8("网络配置"));
  RzPageControl1->addTab(TabSht_Scan, FromUtf8("扫描设置"));
  // The serial or network boxes are disabled by the mode: they must look it.
  TabSheet1->setStyleSheet(LedInputStyle("QComboBox, QLineEdit, QSpinBox"));

  QWidget* t = TabSheet1;
  auto* hardware = Named(new QGroupBox(FromUtf8("硬件设置"), t), "GrpBox_Hardware", FromUtf8("硬件设置"));
  auto* lModel = Caption("控制组件", hardware);
  QStringList models;
  // The model captions come from kModels in table order, so a combo index is a model index. Render
  // sets the combo with v.model directly.
  for (const auto& m : kModels) models << FromUtf8(m.name);
  Comb_ConTrType = Combo("Comb_ConTrType", lModel, hardware, models);
  auto* lMode = Caption("通讯模式", hardware);
  Comb_SendMode = Combo("Comb_SendMode", lMode, hardware, {FromUtf8("串行通讯"), FromUtf8("网络传输")});
  Label28 = Caption("拨码P0-B1：", hardware);
  Label28->setObjectName("Label28");
  Lbl_Bin1 = Figure("Lbl_Bin1", "地址拨码", hardware);
  Lbl_Bin2 = Figure("Lbl_Bin2", "波特率拨码", hardware);
  Lbl_MaxConArea = Figure("Lbl_MaxConArea", "最大控制象素", hardware);
  auto* gh = new QGridLayout(hardware);
  gh->addWidget(lModel, 0, 0);
  gh->addWidget(Comb_ConTrType, 0, 1);
  gh->addWidget(lMode, 0, 2);
  gh->addWidget(Comb_SendMode, 0, 3);
  auto* bins = new QHBoxLayout;
  bins->addWidget(Label28);
  bins->addWidget(Lbl_Bin1);
  bins->addWidget(Lbl_Bin2);
  bins->addStretch();
  gh->addLayout(bins, 1, 0, 1, 2);
  gh->addWidget(Lbl_MaxConArea, 1, 2, 1, 2);

  auto* serial = Named(new QGroupBox(FromUtf8("串口设置"), t), "GrpBox_Serial", FromUtf8("串口设置"));
  Lbl_SendType = Caption("串行接口", serial);
  Comb_SendType = Combo("Comb_SendType", Lbl_SendType, serial, {"RS232", "RS485"});
  Lbl_Comm = Caption("串口", serial);
  CombCOMM = Combo("CombCOMM", Lbl_Comm, serial);
  Lbl_Baud = Caption("波特率", serial);
  CombBaud = Combo("CombBaud", Lbl_Baud, serial);
  auto* gs = new QGridLayout(serial);
  gs->addWidget(Lbl_SendType, 0, 0);
  gs->addWidget(Comb_SendType, 0, 1);
  gs->addWidget(Lbl_Comm, 0, 2);
  gs->addWidget(CombCOMM, 0, 3);
  gs->addWidget(Lbl_Baud, 0, 4);
  gs->addWidget(CombBaud, 0, 5);

  GrpBox_IP = Named(new QGroupBox(FromUtf8("网络设置"), t), "GrpBox_IP", FromUtf8("网络设置"));
  Lbl_Port = Caption("屏幕端口", GrpBox_IP);
  // The port box runs from 1024 to 2048 in steps of 1. It cannot be typed into (see SpinEdit), so
  // the arrows are the only way to change it.
  Edt_Port = SpinEdit("Edt_Port", Lbl_Port, GrpBox_IP, 1024, 2048, 1);
  Lbl_IP = Caption("IP地址", GrpBox_IP);
  IPEdit = new TIPEdit(GrpBox_IP);
  IPEdit->setObjectName("IPEdit");
  IPEdit->SetCaption(Lbl_IP->text());
  // This address is shown only until Render fills the box from the screen's record.
  IPEdit->SetIPString("192.168.0.175");
  // The label's buddy is the first of the address edit's fields, so the label's shortcut lands
  // there.
  Lbl_IP->setBuddy(IPEdit->Field(0));
  auto* gi = new QGridLayout(GrpBox_IP);
  gi->addWidget(Lbl_Port, 0, 0);
  gi->addWidget(Edt_Port, 0, 1);
  gi->addWidget(Lbl_IP, 0, 2);
  gi->addWidget(IPEdit, 0, 3);

  auto* software = Named(new QGroupBox(FromUtf8("软件设置"), t), "GrpBox_Software", FromUtf8("软件设置"));
  auto* lName = Caption("名称", software);
  Edt_Name = Named(new QLineEdit(software), "Edt_Name", lName->text());
  lName->setBuddy(Edt_Name);
  auto* lWidth = Caption("横向点数", software);
  SpEd_Width = SpinEdit("SpEd_Width", lWidth, software, kWidthMin, kWidthMax, kSizeStep);
  auto* lHeight = Caption("纵向点数", software);
  // The height maximum of 512 holds only until Render sets v.heightMax.
  SpEd_High = SpinEdit("SpEd_High", lHeight, software, kHeightMin, 512, kSizeStep);
  auto* lPx = Caption("屏型", software);
  Comb_Px = Combo("Comb_Px", lPx, software, {FromUtf8("单色"), FromUtf8("双基色")});
  auto* lMk = Caption("点阵", software);
  Comb_MkStyle = Combo("Comb_MkStyle", lMk, software, {FromUtf8("Ⅰ型(R+G)"), FromUtf8("Ⅱ型(G+R)")});
  auto* lFlow = Caption("数据", software);
  Combo_DataFlow = Combo("Combo_DataFlow", lFlow, software, {FromUtf8("正常"), FromUtf8("镜像")});
  Label6 = Caption("RAM", software);
  Label6->setObjectName("Label6");
  // The RAM, divider and row-order combos start empty. Render fills them from the view for each
  // screen.
  Comb_RAM = Combo("Comb_RAM", Label6, software);
  auto* lKB = Caption("KB", software);
  Lbl_Freqy = Caption("分频倍数", software);
  Lbl_Freqy->setObjectName("Lbl_Freqy");
  Comb_Freqy = Combo("Comb_Freqy", Lbl_Freqy, software);
  Lbl_DataOff = Caption("行顺序", software);
  Lbl_DataOff->setObjectName("Lbl_DataOff");
  Comb_DataOff = Combo("Comb_DataOff", Lbl_DataOff, software);
  Lbl_Smdp = Figure("Lbl_Smdp", "扫描点频", software);
  Lbl_Sxzp = Figure("Lbl_Sxzp", "刷新帧频", software);
  Lbl_MaxPage = Figure("Lbl_MaxPage", "最多存储数据页", software);
  Lbl_ConArea = Figure("Lbl_ConArea", "当前象素", software);
  auto* gw = new QGridLayout(software);
  gw->addWidget(lName, 0, 0);
  gw->addWidget(Edt_Name, 0, 1, 1, 3);
  gw->addWidget(lWidth, 1, 0);
  gw->addWidget(SpEd_Width, 1, 1);
  gw->addWidget(lHeight, 1, 2);
  gw->addWidget(SpEd_High, 1, 3);
  gw->addWidget(lPx, 2, 0);
  gw->addWidget(Comb_Px, 2, 1);
  gw->addWidget(lMk, 2, 2);
  gw->addWidget(Comb_MkStyle, 2, 3);
  gw->addWidget(lFlow, 3, 0);
  gw->addWidget(Combo_DataFlow, 3, 1);
  gw->addWidget(Label6, 3, 2);
  auto* ram = new QHBoxLayout;
  ram->addWidget(Comb_RAM);
  ram->addWidget(lKB);
  gw->addLayout(ram, 3, 3);
  gw->addWidget(Lbl_Freqy, 4, 0);
  gw->addWidget(Comb_Freqy, 4, 1);
  gw->addWidget(Lbl_DataOff, 4, 2);
  gw->addWidget(Comb_DataOff, 4, 3);
  gw->addWidget(Lbl_Smdp, 5, 0, 1, 2);
  gw->addWidget(Lbl_Sxzp, 5, 2, 1, 2);
  gw->addWidget(Lbl_MaxPage, 6, 0, 1, 2);
  gw->addWidget(Lbl_ConArea, 6, 2, 1, 2);

  auto* tab1 = new QVBoxLayout(TabSheet1);
  tab1->addWidget(hardware);
  tab1->addWidget(serial);
  tab1->addWidget(GrpBox_IP);
  tab1->addWidget(software);

  auto* left = new QVBoxLayout;
  left->addWidget(Label1);
  left->addWidget(ListV_Page, 1);
  auto* addDec = new QHBoxLayout;
  addDec->addWidget(SpBtn_Add);
  addDec->addWidget(SpBtn_Dec);
  left->addLayout(addDec);
  left->addWidget(Chk_SelectAll);
  auto* top = new QHBoxLayout;
  // The screen list is fixed at 100 pixels wide. The tabs take the remaining width through their
  // stretch factor of 1.
  ListV_Page->setFixedWidth(100);
  top->addLayout(left);
  top->addWidget(RzPageControl1, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Check_AutoRevT);
  auto pair = [](QToolButton* up, QToolButton* down) {
    auto* v = new QVBoxLayout;
    v->setSpacing(0);
    v->addWidget(up);
    v->addWidget(down);
    return v;
  };
  bottom->addWidget(Edt_Hour);
  bottom->addLayout(pair(SpinBtn_HourUp, SpinBtn_HourDown));
  bottom->addWidget(Lbl_Hour);
  bottom->addWidget(Edt_Minute);
  bottom->addLayout(pair(SpinBtn_MinuteUp, SpinBtn_MinuteDown));
  bottom->addWidget(Lbl_Minute);
  bottom->addWidget(Lbl_State, 1);
  bottom->addWidget(Btn_Connect);
  bottom->addWidget(BitBtn3);
  bottom->addWidget(BitBtn2);
  // The two extra tabs are built before ConnectControls runs, because ConnectTabs connects their
  // controls and Render blocks and sets them.
  BuildNetworkTab();
  BuildScanTab();
  auto* all = new QVBoxLayout(this);
  all->addLayout(top, 1);
  all->addLayout(bottom);
  // The dialog cannot be resized. Its size is its size hint, grown to at least 475 by 381.
  setFixedSize(sizeHint().expandedTo(QSize(475, 381)));
}

void TFrm_Preset::ConnectControls() {
  // currentRowChanged covers moving to another row. The SameLineClick filter, owned by the list,
  // covers clicking the row that is already current. Between them, every choice of a screen runs
  // ListV_PageClick once.
  connect(ListV_Page, &QListWidget::currentRowChanged, this, [this] { ListV_PageClick(); });
  new SameLineClick(ListV_Page, [this] { ListV_PageClick(); });
  connect(SpBtn_Add, &QToolButton::clicked, this, &TFrm_Preset::SpBtn_AddClick);
  connect(SpBtn_Dec, &QToolButton::clicked, this, &TFrm_Preset::SpBtn_DecClick);
  connect(BitBtn2, &QPushButton::clicked, this, &TFrm_Preset::BitBtn2Click);
  // activated fires only on the user's choice, never on setCurrentIndex. The combos therefore
  // cannot re-enter Apply from Render, even apart from its blockers.
  auto on = [this](QComboBox* c, PresetControl control) {
    connect(c, &QComboBox::activated, this, [this, control](int i) { Apply({control, i, {}}); });
  };
  on(Comb_ConTrType, PresetControl::Model);
  on(Comb_Px, PresetControl::ColourMode);
  on(Comb_MkStyle, PresetControl::ModuleStyle);
  on(Comb_Freqy, PresetControl::Divider);
  on(Comb_DataOff, PresetControl::RowOrder);
  on(Combo_DataFlow, PresetControl::DataFlow);
  on(Comb_SendMode, PresetControl::SendMode);
  connect(Comb_RAM, &QComboBox::activated, this, &TFrm_Preset::ApplyMemory);
  connect(CombBaud, &QComboBox::activated, this, &TFrm_Preset::ApplyBaudRate);
  connect(Comb_SendType, &QComboBox::activated, this, &TFrm_Preset::ApplySendType);
  connect(CombCOMM, &QComboBox::activated, this, [this](int) {
    // The port is passed by its text, because ShowComPort may list a port that was not found as an
    // item of its own.
    Apply({PresetControl::ComPort, 0, ToUtf8(CombCOMM->currentText())});
  });
  // The spin edits' value signal: the program's own assignments run with the
  // signals blocked, so what arrives here is the user's.
  connect(SpEd_Width, &QSpinBox::valueChanged, this, [this](int v) { Apply({PresetControl::Width, v, {}}); });
  connect(SpEd_High, &QSpinBox::valueChanged, this, [this](int v) { Apply({PresetControl::Height, v, {}}); });
  connect(Edt_Port, &QSpinBox::valueChanged, this, [this](int v) { Apply({PresetControl::Port, v, {}}); });
  connect(IPEdit, &TIPEdit::OnChange, this, [this] {
    // A model-4 screen keeps its address on the network tab.
    const TIPEdit* from = Current().Model() == 4 ? IPEdit_Old : IPEdit;
    // The address goes to the record as UTF-8 text, with 0 as the unused number.
    Apply({PresetControl::IPAddress, 0, ToUtf8(from->IPString())});
  });
  ConnectTabs();
  connect(Edt_Name, &QLineEdit::textEdited, this, [this](const QString& text) {
    // The name is passed as GBK bytes. Render compares and shows it back through the same
    // encoding.
    Apply({PresetControl::Name, 0, ToGbk(text)});
  });
}

// This indexes the table with no bounds check. It relies on currentIndex lying within 0 to
// lastIndex, which LoadScreenList and the list clicks keep.
TScreenRecord& TFrm_Preset::Current() {
  return screens_.table[static_cast<std::size_t>(screens_.currentIndex)];
}

// The context carries the screen count. A lastIndex of 2 gives 3.
PresetContext TFrm_Preset::Context() const {
  return {screens_.lastIndex + 1};
}

void TFrm_Preset::FormCreate() {
  // The delay box shows the shared value only when the hook supplies one. Otherwise it keeps
  // whatever BindDelayBox gave it.
  if (hooks_.ipDelay) edt_ReIPDelay->setEditText(QString::number(*hooks_.ipDelay));
  // Ports come from the hook when there is one, else from ListComPorts on the work folder.
  const auto ports = hooks_.serialPorts ? hooks_.serialPorts() : ListComPorts(folder_);
  {
    const QSignalBlocker block(CombCOMM);
    for (const auto& p : ports) CombCOMM->addItem(FromUtf8(p));
    // foundPorts_ marks where the found ports end. ShowComPort trims any item beyond it before
    // adding a stored port that was not found.
    foundPorts_ = CombCOMM->count();
    CombCOMM->setCurrentIndex(CombCOMM->count() > 0 ? 0 : -1);
  }
  if (!LoadScreenList()) {
    // A SysSetup that does not load must not be written over by this
    // window: it closes at once, with no clean-up.
    closed_ = true;
    // The reject is queued because the constructor runs before exec. It takes effect once the
    // dialog's loop is running. With closed_ already true, done skips FormClose.
    QTimer::singleShot(0, this, &QDialog::reject);
    return;
  }
  // This shows the chosen screen by applying a Select edit, which also saves it through
  // ShowScreenParams.
  ListV_PageClick();
}

bool TFrm_Preset::LoadScreenList() {
  // The dialog opens on the screen the main window had selected, whatever
  // SysSetup remembers.
  const std::int32_t remembered = screens_.currentIndex;
  // The loader fills lastIndex, currentIndex and the table. When the guard reports failure, the
  // list is left unfilled and the dialog closes.
  if (!GuardCommand(prompter_, [&] {
        LoadScreenSetup(folder_, screens_.lastIndex, screens_.currentIndex, screens_.table);
      }))
    return false;
  const QSignalBlocker block(ListV_Page);
  ListV_Page->clear();
  for (int k = 1; k <= screens_.lastIndex + 1; ++k) ListV_Page->addItem(FromUtf8(ScreenListLine(k)));
  // The remembered index is held within the loaded range. With 5 remembered and lastIndex 2,
  // screen 2 is shown; -1 becomes 0.
  screens_.currentIndex = std::clamp(remembered, 0, screens_.lastIndex);
  ListV_Page->setCurrentRow(screens_.currentIndex);
  Chk_SelectAll->setChecked(false);
  return true;
}

void TFrm_Preset::ListV_PageClick() {
  // A row of -1, which means no selection, keeps the previous current index.
  if (ListV_Page->currentRow() >= 0) screens_.currentIndex = ListV_Page->currentRow();
  // Choosing a screen applies its model's fixed settings again.
  Apply({PresetControl::Select, 0, {}});
}

void TFrm_Preset::Apply(const PresetEdit& edit) {
  GuardCommand(prompter_, [&] {
    TScreenRecord& record = Current();
    // The whole record is replaced by the edited copy that ApplyPresetEdit returns.
    record = ApplyPresetEdit(record, edit, Context());
    ShowScreenParams(screens_.currentIndex);
  });
}

void TFrm_Preset::ShowScreenParams(int index) {
  GuardCommand(prompter_, [&] {
    // Shown before it is written: a write that fails (a full or read-only
    // disk) must leave the window on the record, not on the form's design
    // values, from which "+" and every later edit would go on.
    Render(DescribeShownScreen(screens_.table, screens_.lastIndex, index, folder_));
    // SaveShownScreen gets both the current index and the index shown, together with the prompter
    // for any messages it raises.
    SaveShownScreen(screens_.table, screens_.lastIndex, screens_.currentIndex, index, folder_, prompter_);
  });
}

void TFrm_Preset::ApplyMemory(int position) {
  // The warning comes before every memory change. It offers only OK, so the change always goes
  // through.
  prompter_.Message(kNoticeTitle, kMemoryWarning, MsgIcon::Warning, MsgButtons::Ok);
  Apply({PresetControl::Memory, position, {}});
}

void TFrm_Preset::ApplyBaudRate(int position) {
  // With a single screen there is nothing to keep in step, so the rate is applied like any other
  // edit.
  if (screens_.lastIndex == 0) {
    Apply({PresetControl::BaudRate, position, {}});
    return;
  }
  if (prompter_.Message(kNoticeTitle, kOneBaudRate, MsgIcon::Information, MsgButtons::OkCancel) ==
      MsgAnswer::Ok) {
    // On OK, the position picks a rate from the current model's list, and that rate is set on all
    // screens. A position outside the model's baudCount, or an unknown model, changes nothing.
    const ModelInfo* info = ModelOf(Current().Model());
    if (info && position >= 0 && position < info->baudCount)
      ApplyBaudRateToAll(screens_, info->bauds[static_cast<std::size_t>(position)]);
  }
  // Cancel shows the stored rate again.
  ShowScreenParams(screens_.currentIndex);
}

void TFrm_Preset::ApplySendType(int position) {
  // Position 0 is RS232, the first item. With more than one screen the notice is shown, but the
  // choice is applied anyway.
  if (position == 0 && screens_.lastIndex > 0)
    prompter_.Message(kNoticeTitle, kRs232OneScreen, MsgIcon::Warning, MsgButtons::Ok);
  Apply({PresetControl::SendType, position, {}});
}

// A hidden tab leaves the tab bar: one that is only set invisible is still
// offered to screen readers as a showing tab, and pressing it there brings up
// its page. The pages keep their place after the first tab.
void TFrm_Preset::ShowTab(QWidget* page, const QString& caption, bool shown) {
  // An index of 0 or more means the page is in the tab bar, so a request that matches the current
  // state returns at once.
  const int index = RzPageControl1->indexOf(page);
  if (shown == (index >= 0)) return;
  if (shown) {
    int at = 1;
    // For example, showing both pages puts the network page at 1 and the scan page at 2. Showing
    // only the scan page puts it at 1. Showing the network page while the scan page is present
    // puts it at 1 and moves the scan page to 2.
    if (page == TabSht_Scan && RzPageControl1->indexOf(TabShet_IP) >= 0) ++at;
    RzPageControl1->insertTab(at, page, caption);
  } else {
    RzPageControl1->removeTab(index);
  }
  // The accessible tab bar keeps its tabs by position and would go on
  // offering a removed tab, or a scroll button as one; a new one reads the
  // tabs as they are.
  if (QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(RzPageControl1->tabBar()))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(bar));
}

void TFrm_Preset::Render(const PresetView& v) {
  // A view that describes no known screen leaves every control as it is.
  if (!v.known) return;
  const QList<QWidget*> inputs{Comb_ConTrType, Comb_SendMode, Comb_SendType,  CombCOMM,   CombBaud,
                               Edt_Port,       IPEdit,        Edt_Name,       SpEd_Width, SpEd_High,
                               Comb_Px,        Comb_MkStyle,  Combo_DataFlow, Comb_RAM,   Comb_Freqy,
                               Comb_DataOff,   ListV_Page,    IPEdit_Old,     IPEdit_New, Edt_OldPort,
                               Edt_NewPort,    Comb_Scan,     Check_AutoRevT, Edt_Hour,   Edt_Minute};
  // Each blocker lives until the function returns, so none of the inputs emits a signal while it
  // is set. They are released in reverse order at the end.
  std::vector<std::unique_ptr<QSignalBlocker>> blockers;
  for (QWidget* w : inputs) blockers.push_back(std::make_unique<QSignalBlocker>(w));

  Comb_ConTrType->setCurrentIndex(v.model);
  Fill(CombBaud, v.baudItems, v.baudIndex);
  Fill(Comb_RAM, v.memoryItems, v.memoryIndex);
  Fill(Comb_Freqy, v.dividerItems, v.dividerIndex);
  Fill(Comb_DataOff, v.rowOrderItems, v.rowOrderIndex);
  // The row-order combo and its label hide together when the view says the model has no row order.
  Comb_DataOff->setVisible(v.rowOrderVisible);
  Lbl_DataOff->setVisible(v.rowOrderVisible);
  ShowTab(TabShet_IP, FromUtf8("网络配置"), v.networkTabVisible);
  ShowTab(TabSht_Scan, FromUtf8("扫描设置"), v.scanTabVisible);
  GrpBox_IP->setVisible(v.networkGroupVisible);
  Comb_SendType->setCurrentIndex(v.sendTypeIndex);
  Comb_SendMode->setCurrentIndex(v.sendModeIndex);
  Comb_Px->setCurrentIndex(v.colourIndex);
  Comb_MkStyle->setEnabled(v.moduleStyleEnabled);
  // A disabled module-style combo keeps whatever index it had. A negative data-flow index likewise
  // leaves its combo unchanged.
  if (v.moduleStyleEnabled) Comb_MkStyle->setCurrentIndex(v.moduleStyleIndex);
  if (v.dataFlowIndex >= 0) Combo_DataFlow->setCurrentIndex(v.dataFlowIndex);
  for (QWidget* w : std::initializer_list<QWidget*>{Comb_Freqy, Lbl_Freqy, Comb_DataOff, Lbl_DataOff})
    w->setEnabled(v.dividerEnabled);
  Label6->setText(FromUtf8(v.memoryLabel));
  // The memory label's text changes per screen, and the combo's accessible name follows it.
  Comb_RAM->setAccessibleName(Label6->text());
  Comb_RAM->setEnabled(v.memoryEnabled);

  SpBtn_Add->setEnabled(v.addEnabled);
  SpBtn_Dec->setEnabled(v.removeEnabled);
  for (QWidget* w :
       std::initializer_list<QWidget*>{Comb_SendType, CombCOMM, CombBaud, Lbl_SendType, Lbl_Comm, Lbl_Baud})
    w->setEnabled(v.serialEnabled);
  for (QWidget* w : std::initializer_list<QWidget*>{IPEdit, Edt_Port, Lbl_Port, Lbl_IP})
    w->setEnabled(v.networkEnabled);
  Btn_Connect->setVisible(v.connectVisible);
  // The first-tab address and port are set only when the view asks for them there. For
  // model4Address, both the old and the new edits on the network tab start from the stored address
  // and port.
  if (v.showAddressOnFirstTab) {
    IPEdit->SetIPString(FromUtf8(v.ipAddress));
    Edt_Port->setValue(v.port);
  }
  if (v.model4Address) {
    for (TIPEdit* e : {IPEdit_Old, IPEdit_New}) e->SetIPString(FromUtf8(v.ipAddress));
    for (QSpinBox* e : {Edt_OldPort, Edt_NewPort}) e->setValue(v.port);
  }
  RenderScan(v.scan);
  RenderAutoTime(v);
  ShowComPort(FromUtf8(v.comPortText));
  Lbl_Bin1->setText(FromUtf8(v.addressSwitches));
  Lbl_Bin2->setText(FromUtf8(v.baudSwitches));

  // Maximums are set before values so that a new value is not clipped by the old maximum. For
  // example, with an old maximum of 256 and a new width of 384, setting the value first would
  // leave 256.
  SpEd_Width->setMaximum(v.widthMax);
  SpEd_High->setMaximum(v.heightMax);
  SpEd_Width->setValue(v.width);
  SpEd_High->setValue(v.height);
  Lbl_MaxConArea->setText(FromUtf8(v.maxPixelText));
  Lbl_ConArea->setText(FromUtf8(v.pixelText));
  Lbl_Smdp->setText(FromUtf8(v.frequencyText));
  Lbl_Sxzp->setText(FromUtf8(v.refreshText));
  // The refresh text turns red when the view flags it, and black otherwise.
  Lbl_Sxzp->setStyleSheet(v.refreshRed ? "color: red" : "color: black");
  Lbl_MaxPage->setText(FromUtf8(v.maxPageText));
  // While the user types, a blank at the end is kept on screen: it is not
  // part of the stored name, but may be the start of the next word.
  if (NormalisedName(ToGbk(Edt_Name->text())) != v.name) Edt_Name->setText(FromGbk(v.name));
}

void TFrm_Preset::ShowComPort(const QString& port) {
  // A port whose device is not plugged in now is still the one the sends
  // open: the list shows it as an item of its own, never another port.
  while (CombCOMM->count() > foundPorts_) CombCOMM->removeItem(CombCOMM->count() - 1);
  // For example, with COM1 and COM3 found and COM5 stored, the list is cut back to 2 items. COM5
  // is then added at index 2 with a tooltip and chosen.
  int index = CombCOMM->findText(port);
  if (index < 0) {
    CombCOMM->addItem(port);
    index = CombCOMM->count() - 1;
    CombCOMM->setItemData(index, FromUtf8("未找到该串口的设备"), Qt::ToolTipRole);
  }
  CombCOMM->setCurrentIndex(index);
}

// ScreenListLine depends only on the position, so after a removal every line below it is
// renumbered.
void TFrm_Preset::RenameListLines() {
  for (int k = 0; k < ListV_Page->count(); ++k) ListV_Page->item(k)->setText(FromUtf8(ScreenListLine(k + 1)));
}

void TFrm_Preset::SpBtn_AddClick() {
  GuardCommand(prompter_, [&] {
    // Only an Added result touches the list. The new screen's row becomes current and is shown,
    // which also saves it.
    if (AddScreen(screens_, folder_, prompter_) == AddScreenResult::Added) {
      const QSignalBlocker block(ListV_Page);
      ListV_Page->addItem(FromUtf8(ScreenListLine(screens_.lastIndex + 1)));
      ListV_Page->setCurrentRow(screens_.lastIndex);
      screens_.currentIndex = ListV_Page->currentRow();
      ShowScreenParams(screens_.currentIndex);
    }
  });
}

void TFrm_Preset::SpBtn_DecClick() {
  // At least one screen always remains: with lastIndex 0, the button does nothing.
  if (screens_.lastIndex <= 0) return;
  GuardCommand(prompter_, [&] {
    // With no row selected, the last screen is removed.
    const int selected = ListV_Page->currentRow() >= 0 ? ListV_Page->currentRow() : ListV_Page->count() - 1;
    RemoveScreen(screens_, folder_, selected);
    // The hook learns the removed position before the list changes.
    if (hooks_.screenRemoved) hooks_.screenRemoved(selected);
    const QSignalBlocker block(ListV_Page);
    // Signals are blocked so that taking the item and resetting the row do not run ListV_PageClick
    // on a shifted record. The row then follows the currentIndex that RemoveScreen left.
    delete ListV_Page->takeItem(selected);
    RenameListLines();
    ListV_Page->setCurrentRow(screens_.currentIndex);
    ShowScreenParams(screens_.currentIndex);
  });
}

void TFrm_Preset::BitBtn2Click() {
  // QDialog handles close by rejecting, so this path also ends in done.
  close();
}

void TFrm_Preset::done(int result) {
  // Every way out (the close button, the title bar, Esc) runs the clean-up once.
  if (!closed_) {
    closed_ = true;
    FormClose();
  }
  QDialog::done(result);
}

void TFrm_Preset::FormClose() {
  // The label uses the row number counted from 1, never below 1, and the current record's name
  // decoded from GBK. It is built before the clean-up runs.
  const int row = std::max(ListV_Page->currentRow(), 0);
  const QString label = QString::number(row + 1) + "-" + FromGbk(Current().Name());
  GuardCommand(prompter_, [&] {
    const auto failures = CleanUpOnClose(screens_, folder_, hooks_.clearTimeAreas);
    if (!failures.empty()) {
      std::string text = "以下文件无法删除:";
      // Each file that could not be removed goes on its own line under the heading, in a single
      // warning.
      for (const auto& f : failures) text += "\n" + f;
      prompter_.Message(kNoticeTitle, text, MsgIcon::Warning, MsgButtons::Ok);
    }
  });
  // The hook runs even when the clean-up's guard reports failure.
  if (hooks_.screensChanged) hooks_.screensChanged(label);
}

void OpenScreenParams(QWidget* owner, ScreenListRefs screens, const WorkFolder& folder, Prompter& prompter,
                      PresetHooks hooks) {
  // The preset dialog is built and run inside the callback handed to the password prompt. Its
  // owner is the window the prompt passes in, and it lives only for its own exec.
  TPasswordDlg prompt(owner, folder, prompter, [&](QWidget* promptOwner) {
    TFrm_Preset dialog(promptOwner, screens, folder, prompter, hooks);
    dialog.exec();
  });
  prompt.exec();
}

// --- Network tab, scan tab, the dialog's sends and the clock-set time ---

void TFrm_Preset::BuildNetworkTab() {
  QWidget* t = TabShet_IP;
  // The style covers the address edits and their inner line edits, so they follow the enabled
  // state the same way the first tab's controls do.
  t->setStyleSheet(LedInputStyle("QComboBox, QSpinBox, TIPEdit, TIPEdit QLineEdit"));
  auto ipEdit = [t](const char* name, QLabel* label) {
    auto* e = new TIPEdit(t);
    e->setObjectName(name);
    e->SetCaption(label->text());
    label->setBuddy(e->Field(0));
    return e;
  };
  auto portEdit = [t](const char* name, QLabel* label) {
    auto* e = Named(new QSpinBox(t), name, label->text());
    // Both port edits accept 1 to 65535 and start at 1026, until Render fills them for
    // model4Address.
    e->setRange(1, 65535);
    e->setValue(1026);
    label->setBuddy(e);
    return e;
  };
  auto* lOld = Caption("远程原IP", t);
  IPEdit_Old = ipEdit("IPEdit_Old", lOld);
  auto* lOldPort = Caption("原端口", t);
  Edt_OldPort = portEdit("Edt_OldPort", lOldPort);
  auto* lNew = Caption("远程新IP", t);
  IPEdit_New = ipEdit("IPEdit_New", lNew);
  auto* lNewPort = Caption("新端口", t);
  Edt_NewPort = portEdit("Edt_NewPort", lNewPort);
  auto* lDelay = Caption("发送延时", t);
  edt_ReIPDelay = Combo("edt_ReIPDelay", lDelay, t);
  auto* lMs = Caption("ms", t);
  Lbl_Baud2 = Figure("Lbl_Baud2", "通讯速率", t);
  // BindDelayBox reports its messages through the prompter as errors with no title.
  BindDelayBox(edt_ReIPDelay, Lbl_Baud2, [this](const std::string& text) {
    prompter_.Message("", text, MsgIcon::Error, MsgButtons::Ok);
  });
  RzLabel5 =
      Caption("    该设置方法常用于在知道原IP地址、端口地址前提下\n\n的TCP/IP方式进行IP地址重新设定。", t);
  RzLabel5->setObjectName("RzLabel5");
  RzLabel5->setStyleSheet("color: blue");
  RzButton1 = Named(new QPushButton(FromUtf8("设置"), t), "RzButton1", FromUtf8("设置"));
  // Like the send buttons on the bottom row, the set button needs the main window's link.
  RzButton1->setEnabled(static_cast<bool>(hooks_.sendContext));
  RzButton1->setAutoDefault(false);
  auto* g = new QGridLayout(t);
  g->addWidget(lOld, 0, 0);
  g->addWidget(IPEdit_Old, 0, 1);
  g->addWidget(lOldPort, 0, 2);
  g->addWidget(Edt_OldPort, 0, 3);
  g->addWidget(lNew, 1, 0);
  g->addWidget(IPEdit_New, 1, 1);
  g->addWidget(lNewPort, 1, 2);
  g->addWidget(Edt_NewPort, 1, 3);
  g->addWidget(lDelay, 2, 0);
  auto* delay = new QHBoxLayout;
  delay->addWidget(edt_ReIPDelay);
  delay->addWidget(lMs);
  g->addLayout(delay, 2, 1);
  g->addWidget(Lbl_Baud2, 2, 2, 1, 2);
  g->addWidget(RzLabel5, 3, 0, 1, 4);
  g->addWidget(RzButton1, 4, 3);
  g->setRowStretch(5, 1);
}

void TFrm_Preset::BuildScanTab() {
  QWidget* t = TabSht_Scan;
  Img_Scan = Figure("Img_Scan", "数据流向示意图", t);
  Img_Scan->setFixedSize(324, 130);
  Img_Scan->setScaledContents(true);
  RzGroupBox1 = Named(new QGroupBox(FromUtf8("扫描方式"), t), "RzGroupBox1", FromUtf8("扫描方式"));
  auto* radios = new QHBoxLayout(RzGroupBox1);
  // Pointers to the five members let the loop fill them. The arrays hold five entries, so
  // kScanModes must not have more.
  QRadioButton** radioSlots[] = {&RadScan_Sixteen, &RadScan_Eight, &RadScan_Four, &RadScan_Two, &RadScan_One};
  const char* names[] = {"RadScan_Sixteen", "RadScan_Eight", "RadScan_Four", "RadScan_Two", "RadScan_One"};
  for (std::size_t m = 0; m < kScanModes.size(); ++m) {
    const QString caption = FromUtf8(kScanModes[m].radio);
    *radioSlots[m] = Named(new QRadioButton(caption, RzGroupBox1), names[m], caption);
    radios->addWidget(*radioSlots[m]);
  }
  // Sixteen is checked only until RenderScan checks the screen's own mode.
  RadScan_Sixteen->setChecked(true);
  RzGroupBox2 = Named(new QGroupBox(FromUtf8("数据流向"), t), "RzGroupBox2", FromUtf8("数据流向"));
  Comb_Scan = Named(new QComboBox(RzGroupBox2), "Comb_Scan", FromUtf8("数据流向"));
  auto* flow = new QHBoxLayout(RzGroupBox2);
  flow->addWidget(Comb_Scan);
  // NameByCaption is given the combo and its accessible name.
  NameByCaption(Comb_Scan, Comb_Scan->accessibleName());
  RzLabel6 =
      Caption("注意：数据流向都是从灯板背面来看的，数据流向请参考相对\n\n      应的数据流向示意图。", t);
  RzLabel6->setObjectName("RzLabel6");
  RzLabel6->setStyleSheet("color: blue");
  auto* v = new QVBoxLayout(t);
  v->addWidget(Img_Scan, 0, Qt::AlignHCenter);
  v->addWidget(RzGroupBox1);
  v->addWidget(RzGroupBox2);
  v->addWidget(RzLabel6);
  v->addStretch();
}

void TFrm_Preset::ConnectTabs() {
  connect(BitBtn3, &QPushButton::clicked, this, &TFrm_Preset::BitBtn3Click);
  connect(Btn_Connect, &QPushButton::clicked, this, &TFrm_Preset::Btn_ConnectClick);
  connect(RzButton1, &QPushButton::clicked, this, &TFrm_Preset::RzButton1Click);
  connect(IPEdit_Old, &TIPEdit::OnChange, this, [this] {
    Apply({PresetControl::IPAddress, 0, ToUtf8(IPEdit_Old->IPString())});
  });
  connect(Edt_OldPort, &QSpinBox::valueChanged, this, [this](int v) { Apply({PresetControl::Port, v, {}}); });
  // Each radio's index m is the scan mode passed to ApplyScanMode. The screen is then shown again,
  // which also saves it.
  for (int m = 0; m < static_cast<int>(kScanModes.size()); ++m) {
    connect(ScanRadio(m), &QRadioButton::clicked, this, [this, m] {
      GuardCommand(prompter_, [&] {
        ApplyScanMode(Current(), folder_, m);
        ShowScreenParams(screens_.currentIndex);
      });
    });
  }
  connect(Comb_Scan, &QComboBox::activated, this, [this](int position) {
    GuardCommand(prompter_, [&] {
      // The patterns are read again from the record, so the position maps to the same items that
      // RenderScan listed.
      const ScanView shown = ShowScanSettings(Current(), folder_);
      ApplyScanPattern(Current(), shown.items, position);
      ShowScreenParams(screens_.currentIndex);
    });
  });
  connect(Check_AutoRevT, &QCheckBox::clicked, this, &TFrm_Preset::Check_AutoRevTClick);
  // The hour edit is capped at 23 and the minute edit at 59, both for typing and for the arrows.
  connect(Edt_Hour, &QLineEdit::textEdited, this, [this] { TimeEdited(Edt_Hour, 23); });
  connect(Edt_Minute, &QLineEdit::textEdited, this, [this] { TimeEdited(Edt_Minute, 59); });
  connect(SpinBtn_HourUp, &QToolButton::clicked, this, [this] { SpinTime(Edt_Hour, true, 23); });
  connect(SpinBtn_HourDown, &QToolButton::clicked, this, [this] { SpinTime(Edt_Hour, false, 23); });
  connect(SpinBtn_MinuteUp, &QToolButton::clicked, this, [this] { SpinTime(Edt_Minute, true, 59); });
  connect(SpinBtn_MinuteDown, &QToolButton::clicked, this, [this] { SpinTime(Edt_Minute, false, 59); });
}

QRadioButton* TFrm_Preset::ScanRadio(int mode) const {
  QRadioButton* const radios[] = {RadScan_Sixteen, RadScan_Eight, RadScan_Four, RadScan_Two, RadScan_One};
  // A mode outside 0 to 4 gives nullptr.
  return mode >= 0 && mode < 5 ? radios[mode] : nullptr;
}

void TFrm_Preset::RenderScan(const ScanView& scan) {
  if (scan.mode < 0) return;
  // The combo is blocked, but the radio is not. setChecked does not emit clicked, so checking it
  // does not reach the scan-mode handler.
  const QSignalBlocker block(Comb_Scan);
  ScanRadio(scan.mode)->setChecked(true);
  Comb_Scan->clear();
  for (const auto& item : scan.items) Comb_Scan->addItem(FromGbk(item));
  Comb_Scan->setCurrentIndex(scan.chosen);
  // The picture's path is resolved inside the work folder.
  Img_Scan->setPixmap(QPixmap(QString::fromStdString(folder_.PathOf(scan.picture).string())));
  // The picture's file is what a reader can be told of it.
  Img_Scan->setAccessibleName(FromUtf8(scan.picture));
}

void TFrm_Preset::SetTimeControlsEnabled(bool enabled) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{Edt_Hour, Edt_Minute, SpinBtn_HourUp, SpinBtn_HourDown,
                                       SpinBtn_MinuteUp, SpinBtn_MinuteDown, Lbl_Hour, Lbl_Minute})
    w->setEnabled(enabled);
}

void TFrm_Preset::RenderAutoTime(const PresetView& v) {
  // Models 0 and 1 set no clock of their own: the row stays disabled and
  // shows the screen's own state, never what the screen shown before had.
  Check_AutoRevT->setChecked(v.autoTime.on);
  // The check box is enabled by the view. The time fields need both that and the option being on.
  Check_AutoRevT->setEnabled(v.autoTimeEnabled);
  SetTimeControlsEnabled(v.autoTimeEnabled && v.autoTime.on);
  // An unchanged text is left alone, caret and all, while the user types.
  for (const auto& [edit, text] :
       {std::pair{Edt_Hour, &v.autoTime.hour}, std::pair{Edt_Minute, &v.autoTime.minute}})
    if (edit->text() != FromUtf8(*text)) edit->setText(FromUtf8(*text));
}

void TFrm_Preset::ApplyAutoTime() {
  // Only models 2 to 4 keep a clock-set time.
  if (Current().Model() < 2 || Current().Model() > 4) return;
  GuardCommand(prompter_, [&] {
    // The screen is shown again, and saved, only when ApplyAutoTimeCheck reports true.
    if (::ApplyAutoTimeCheck(screens_.table, screens_.lastIndex, screens_.currentIndex,
                             Check_AutoRevT->isChecked(), ToUtf8(Edt_Hour->text()),
                             ToUtf8(Edt_Minute->text()), prompter_))
      ShowScreenParams(screens_.currentIndex);
  });
}

void TFrm_Preset::Check_AutoRevTClick() {
  // The time fields follow the check box before the new state is applied.
  SetTimeControlsEnabled(Check_AutoRevT->isChecked());
  ApplyAutoTime();
}

void TFrm_Preset::TimeEdited(QLineEdit* edit, int max) {
  const std::string text(TrimBlanks(ToUtf8(edit->text())));
  // A single character passes unchecked, so typing "1" on the way to "12" is not refused. Once
  // there are two characters, a value outside the range, such as 25 against 23, clears the edit
  // and returns focus to it without applying anything.
  if (text.size() > 1 && !CheckRange(text, 0, max, prompter_)) {
    edit->clear();
    edit->setFocus();
    return;
  }
  ApplyAutoTime();
}

void TFrm_Preset::SpinTime(QLineEdit* edit, bool up, int max) {
  // SpinTimeText receives the current text, the direction and the maximum, and the edit shows the
  // text it returns before the time is applied.
  edit->setText(FromUtf8(SpinTimeText(ToUtf8(edit->text()), up, max)));
  ApplyAutoTime();
}

void TFrm_Preset::BitBtn3Click() {
  if (!hooks_.sendContext) return;
  GuardCommand(prompter_, [&] {
    const int index = screens_.currentIndex;
    SendContext ctx = hooks_.sendContext();
    // Only a serial send ends in this window's status label; the network
    // results are the main window's to show.
    const bool serial = Current().CommType() != kCommNetwork;
    // The result can arrive after the dialog is gone. The guarded pointer is then null, and only
    // the main window's handler runs.
    QPointer<TFrm_Preset> self(this);
    ctx.notify = [self, serial, mainEnd = ctx.notify](const TransferResult& result) {
      // The main window's own handler runs first, and then this window's label is updated.
      if (mainEnd) mainEnd(result);
      if (self && serial) self->WMSendDone(result);
    };
    // The parameter file is named through WorkFiles::SetPIng from the screen's ScreenNumber. It is
    // sent together with the current record and its index.
    SendParamFile(ctx, WorkFiles::SetPIng(ScreenNumber(index)), Current(), index);
  });
}

void TFrm_Preset::WMSendDone(const TransferResult& result) {
  const int n = result.cardAddress;
  // A card address from 1 to kScreenSlots names the matching record, decoded from GBK. Any other
  // address gives an empty name.
  const std::string name =
      n >= 1 && n <= kScreenSlots ? GbkToUtf8(screens_.table[static_cast<std::size_t>(n - 1)].Name()) : "";
  Lbl_State->setText(FromUtf8(ParamLoadResultText(n, name, result.result == TransferOutcome::Done)));
  // The label is painted at once, without waiting for the event loop.
  Lbl_State->repaint();
}

void TFrm_Preset::Btn_ConnectClick() {
  // Connecting receives the current record and runs inside the guard, so anything the guard
  // reports goes through the prompter.
  if (hooks_.connectScreen) GuardCommand(prompter_, [&] { hooks_.connectScreen(Current()); });
}

void TFrm_Preset::RzButton1Click() {
  if (!hooks_.sendContext) return;
  GuardCommand(prompter_, [&] {
    SendContext ctx = hooks_.sendContext();
    // The delay the senders read: the document's, not the box's unsaved text.
    const int delayBefore = ctx.doc->IPDelay;
    const ReAddressRefusal refused = SendReAddress(
        ctx, Current(), screens_.currentIndex, ToUtf8(IPEdit_Old->IPString()), Edt_OldPort->value(),
        ToUtf8(IPEdit_New->IPString()), Edt_NewPort->value(), delayBefore);
    // When the send is refused, the delay box is neither read nor saved.
    if (refused != ReAddressRefusal::None) return;
    // The delay is read only after the send has gone. Text that is not a number shows an error and
    // leaves the stored delay unchanged.
    const auto delay = DelayOfBox(edt_ReIPDelay);
    if (!delay) {
      prompter_.Message("", NotAnIntegerText(ToUtf8(edt_ReIPDelay->currentText())), MsgIcon::Error,
                        MsgButtons::Ok);
      return;
    }
    // The delay is written to the folder first, and the shared value the hook points to follows
    // it.
    WriteIPDelay(folder_, *delay);
    if (hooks_.ipDelay) *hooks_.ipDelay = *delay;
  });
}

void TFrm_Preset::ShowNewCardAddress() {
  // Queued: the link stores the address in the record right after telling
  // the window, and the dialog shows the record as it then is.
  QTimer::singleShot(0, this, [this] { ShowScreenParams(screens_.currentIndex); });
}
