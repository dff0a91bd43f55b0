/*
 * Builds the side column of the main window: one group box per kind of tree node (main area,
 * subtitle, clock, model-4 clock, temperature, screen), all hidden at first, with ShowGroupOf
 * making at most one visible. The main-area group holds the file-list panel, the effect group
 * GroupBox4 and the send and lock buttons; the subtitle group holds the SubtitlePanel. User edits
 * of the controls are re-emitted as this widget's own signals. The program's own fills
 * (ApplyChoiceLists, ShowEntry, FillFontList, ApplyStaticDisplayRule) run under QSignalBlocker, so
 * no handler writes their values back. TakeRunSpeed and TakeStayTime read the spin boxes through a
 * clamp that sets an out-of-range value back in the edit.
 */
#include "app/ui/screen_groups.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/ui/main_area_panel.h"
#include "editor/effect_editors.h"
#include "editor/page_file.h"
#include "editor/screen_view.h"
#include "editor/send_controls.h"
#include "editor/ui/new_controls.h"
#include "editor/ui/send_controls_view.h"
#include "editor/ui/subtitle_panel.h"
#include "platform/render/led_font.h"
#include "platform/render/qt_text.h"
#include "platform/ui/accessible_caption.h"

namespace {

// The item that ApplyStaticDisplayRule appends or removes; ShowEntry finds it by this exact text,
// so both must use this constant.
const QString kStaticDisplay = QStringLiteral("*静止显示");

// Every group starts hidden; ShowGroupOf alone decides which one is shown.
QGroupBox* NewGroup(QWidget* parent, const char* name) {
  auto* g = new QGroupBox(parent);
  g->setObjectName(QString::fromLatin1(name));
  g->hide();
  return g;
}

QSpinBox* NewSpin(QWidget* parent, const char* name, const QString& accessible, int maximum) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QString::fromLatin1(name));
  s->setAccessibleName(accessible);
  // A typed value above the range is set back to the maximum.
  s->setRange(0, maximum);
  return s;
}

// The LED colours of the colour lists, red first.
QComboBox* NewColourCombo(QWidget* parent, const char* name, const QString& accessible) {
  QComboBox* c = NewCombo(parent, name, accessible);
  c->addItems({QStringLiteral("红"), QStringLiteral("黄"), QStringLiteral("绿")});
  return c;
}

}  // namespace

// The document, folder and prompter are only handed on to the two panels made here; ScreenGroups
// keeps no reference to them.
ScreenGroups::ScreenGroups(ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  GrpPrimary = NewGroup(this, "GrpPrimary");
  {
    auto* g = new QHBoxLayout(GrpPrimary);
    // The main area's file tree with its buttons and context menu.
    panel_ = new MainAreaPanel(doc, folder, prompter, GrpPrimary);
    // Stretch 1 gives the file tree whatever width the effect group and the button column leave.
    g->addWidget(panel_, 1);
    auto* side = new QVBoxLayout;
    GroupBox4 = new QGroupBox(QStringLiteral("显示特效"), GrpPrimary);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    GroupBox4->setAccessibleName(GroupBox4->title());
    auto* effects = new QGridLayout(GroupBox4);
    effects->setContentsMargins(4, 2, 4, 2);
    effects->setVerticalSpacing(2);
    // Each list and edit has its caption on its left.
    Lbl_InMode = NewLabel(GroupBox4, "Lbl_InMode", QStringLiteral("入场方式"));
    // Not editable, so InModeEffect only ever reads the text and index of an item that is in the
    // list.
    Comb_InMode = NewCombo(GroupBox4, "Comb_InMode", Lbl_InMode->text());
    Comb_InMode->setEditable(false);
    effects->addWidget(Lbl_InMode, 0, 0);
    // Row 0 is the caption, then the list spanning the three remaining columns; row 1 pairs each
    // spin box with its caption.
    effects->addWidget(Comb_InMode, 0, 1, 1, 3);
    // The spin boxes carry their own arrows (SpinButton2 and SpinButton3).
    Lbl_RunSpeed = NewLabel(GroupBox4, "Lbl_RunSpeed", QStringLiteral("运行速度"));
    Lbl_ShowTime = NewLabel(GroupBox4, "Lbl_ShowTime", QStringLiteral("停留时间"));
    // 127 and 255 do not last: both maxima are raised to 999 below, so the ClampRunSpeed and
    // ClampStayTime clamps that TakeClamped applies are what bound the values taken.
    SpEdt_RunSpeed = NewSpin(GroupBox4, "SpEdt_RunSpeed", Lbl_RunSpeed->text(), 127);
    SpEdt_ShowTime = NewSpin(GroupBox4, "SpEdt_ShowTime", Lbl_ShowTime->text(), 255);
    Lbl_RunSpeed->setBuddy(SpEdt_RunSpeed);
    Lbl_ShowTime->setBuddy(SpEdt_ShowTime);
    // The edits take any three digits, so a typed value beyond the range
    // reaches the change handler, which sets it back to the maximum.
    SpEdt_RunSpeed->setMaximum(999);
    SpEdt_ShowTime->setMaximum(999);
    effects->addWidget(Lbl_RunSpeed, 1, 0);
    effects->addWidget(SpEdt_RunSpeed, 1, 1);
    effects->addWidget(Lbl_ShowTime, 1, 2);
    effects->addWidget(SpEdt_ShowTime, 1, 3);
    CheckBox1 = new QCheckBox(QStringLiteral("以下设置为当前状态"), GroupBox4);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setAccessibleName(CheckBox1->text());
    effects->addWidget(CheckBox1, 2, 0, 1, 4);
    g->addWidget(GroupBox4);
    BitBtn_Main = NewButton(GrpPrimary, "BitBtn_Main", QStringLiteral("发送"));
    // SetLockCaption later replaces this caption and renames the button to match; LockCaption
    // reads it back from the button.
    Btn_LockDivide = NewButton(GrpPrimary, "Btn_LockDivide", FromUtf8(kLockButtonCaption));
    side->addWidget(BitBtn_Main);
    side->addWidget(Btn_LockDivide);
    side->addStretch();
    g->addLayout(side);
  }
  GrpDownTitle = NewGroup(this, "GrpDownTitle");
  {
    // The subtitle panel fills the group on its own; nothing else adds to it.
    auto* g = new QHBoxLayout(GrpDownTitle);
    title_ = new SubtitlePanel(doc, folder, prompter, GrpDownTitle);
    g->addWidget(title_);
  }
  // The clock group for screens other than model 4: a format list, one colour and a send button.
  GrpTime = NewGroup(this, "GrpTime");
  {
    auto* g = new QGridLayout(GrpTime);
    Comb_DateTime = NewCombo(GrpTime, "Comb_DateTime", QStringLiteral("显示格式"));
    Comb_TimerColor = NewColourCombo(GrpTime, "Comb_TimerColor", QStringLiteral("时钟颜色"));
    BitBtn_Time = NewButton(GrpTime, "BitBtn_Time", QStringLiteral("发送"));
    g->addWidget(Comb_DateTime, 0, 0);
    g->addWidget(Comb_TimerColor, 0, 1);
    g->addWidget(BitBtn_Time, 0, 2);
  }
  // The model-4 clock group: separate date, week and time colours and a time check box.
  Grp_TimeE = NewGroup(this, "Grp_TimeE");
  {
    auto* g = new QGridLayout(Grp_TimeE);
    Chk_Time = new QCheckBox(QStringLiteral("时间"), Grp_TimeE);
    Chk_Time->setObjectName(QStringLiteral("Chk_Time"));
    Chk_Time->setAccessibleName(QStringLiteral("时间"));
    Comb_YearColor = NewColourCombo(Grp_TimeE, "Comb_YearColor", QStringLiteral("日期颜色"));
    Comb_WeekColor = NewColourCombo(Grp_TimeE, "Comb_WeekColor", QStringLiteral("星期颜色"));
    Comb_TimeColor = NewColourCombo(Grp_TimeE, "Comb_TimeColor", QStringLiteral("时间颜色"));
    BitBtn_TimeE = NewButton(Grp_TimeE, "BitBtn_TimeE", QStringLiteral("发送"));
    g->addWidget(Comb_YearColor, 0, 0);
    g->addWidget(Comb_WeekColor, 0, 1);
    g->addWidget(Chk_Time, 1, 0);
    g->addWidget(Comb_TimeColor, 1, 1);
    g->addWidget(BitBtn_TimeE, 1, 2);
  }
  GrpTemperature = NewGroup(this, "GrpTemperature");
  {
    auto* g = new QHBoxLayout(GrpTemperature);
    BlBtn_Temperature = NewButton(GrpTemperature, "BlBtn_Temperature", QStringLiteral("发送"));
    g->addStretch();
    g->addWidget(BlBtn_Temperature);
  }
  // GrpPing gets no controls here; SetCaptions only gives it a title.
  GrpPing = NewGroup(this, "GrpPing");
  // The order added here is the column's top-to-bottom order; since at most one group is visible,
  // it only matters for layout.
  for (QGroupBox* g : {GrpPrimary, GrpDownTitle, GrpTime, Grp_TimeE, GrpTemperature, GrpPing})
    layout->addWidget(g);
  // Comb_TimerColor is named by its label, which the clock band adds.
  NameByCaption(Comb_InMode, Lbl_InMode->text(), Lbl_InMode);
  // These four have no label widget, so each takes as its caption the accessible name it was given
  // at creation.
  for (QComboBox* c : {Comb_DateTime, Comb_YearColor, Comb_WeekColor, Comb_TimeColor})
    NameByCaption(c, c->accessibleName());
  // The stretch keeps the visible group at the top of the column.
  layout->addStretch();
  // The designed effects fill Comb_InMode before its signal is connected, so this fill raises no
  // inModeChanged.
  for (const auto& e : DesignedEffects()) Comb_InMode->addItem(FromUtf8(e));

  // User signals only: the program's own fills block them or do not raise
  // them (a spin box's set-back is blocked).
  connect(Comb_InMode, &QComboBox::currentIndexChanged, this, &ScreenGroups::inModeChanged);
  connect(SpEdt_RunSpeed, &QSpinBox::valueChanged, this, &ScreenGroups::runSpeedChanged);
  connect(SpEdt_ShowTime, &QSpinBox::valueChanged, this, &ScreenGroups::showTimeChanged);
  connect(CheckBox1, &QCheckBox::clicked, this, &ScreenGroups::spreadClicked);
  // Both clock groups' buttons raise the same clockSendClicked; only one of the two groups is
  // shown at a time.
  connect(BitBtn_Main, &QPushButton::clicked, this, &ScreenGroups::mainSendClicked);
  connect(Btn_LockDivide, &QPushButton::clicked, this, &ScreenGroups::lockClicked);
  connect(title_->BitBtn_Title, &QPushButton::clicked, this, &ScreenGroups::titleSendClicked);
  connect(BitBtn_Time, &QPushButton::clicked, this, &ScreenGroups::clockSendClicked);
  connect(BitBtn_TimeE, &QPushButton::clicked, this, &ScreenGroups::clockSendClicked);
  connect(BlBtn_Temperature, &QPushButton::clicked, this, &ScreenGroups::temperatureSendClicked);
  connect(panel_->PopupMenu_Tree, &QMenu::aboutToShow, this, &ScreenGroups::fileMenuAboutToShow);
}

void ScreenGroups::ShowGroupOf(NodeKind kind, bool model4) {
  QGroupBox* shown = nullptr;
  switch (kind) {
    // For a clock node, model4 chooses Grp_TimeE over GrpTime.
    case NodeKind::Clock: shown = model4 ? Grp_TimeE : GrpTime; break;
    case NodeKind::MainArea: shown = GrpPrimary; break;
    case NodeKind::Subtitle: shown = GrpDownTitle; break;
    case NodeKind::Temperature: shown = GrpTemperature; break;
    // A screen node leaves shown null, so every group, GrpPing included, ends up hidden.
    case NodeKind::Screen: break;
  }
  // Every group but the chosen one is hidden. This keeps exactly one group visible for the other
  // kinds, whatever was shown before.
  for (QGroupBox* g : {GrpPrimary, GrpDownTitle, GrpTime, Grp_TimeE, GrpTemperature, GrpPing}) {
    g->setVisible(g == shown);
  }
}

void ScreenGroups::SetCaptions(const GroupCaptions& c) {
  auto set = [](QGroupBox* g, const std::string& text) {
    g->setTitle(FromUtf8(text));
    g->setAccessibleName(g->title());
  };
  set(GrpDownTitle, c.subtitle);
  set(GrpTime, c.clock);
  set(Grp_TimeE, c.clock);
  set(GrpPrimary, c.primary);
  set(GrpTemperature, c.temperature);
  set(GrpPing, c.screen);
}

// Both lists are rebuilt with their signals blocked, so a change of screen is not taken for a user
// edit.
void ScreenGroups::ApplyChoiceLists(const TScreenRecord& r) {
  {
    // The effect list is adjusted from what the previous screen left in it.
    const QSignalBlocker block(Comb_InMode);
    // The items are copied out, adjusted for screen r, and written back. The old selection is
    // found again by text, and the first item is selected when it is gone.
    std::vector<std::string> list;
    for (int i = 0; i < Comb_InMode->count(); ++i) list.push_back(ToUtf8(Comb_InMode->itemText(i)));
    const QString selected = Comb_InMode->currentText();
    AdjustEffectList(list, r);
    Comb_InMode->clear();
    for (const auto& e : list) Comb_InMode->addItem(FromUtf8(e));
    const int again = Comb_InMode->findText(selected);
    Comb_InMode->setCurrentIndex(again >= 0 ? again : 0);
  }
  {
    const QSignalBlocker block(Comb_DateTime);
    // The clock format is kept by position, not by text: ReselectPosition chooses from the old
    // index and the new item count.
    const int remembered = Comb_DateTime->currentIndex();
    Comb_DateTime->clear();
    for (const auto& f : ClockFormats(r)) Comb_DateTime->addItem(FromUtf8(f));
    Comb_DateTime->setCurrentIndex(ReselectPosition(remembered, Comb_DateTime->count()));
  }
}

void ScreenGroups::FillFontList(const QStringList& families) {
  QComboBox* font = title_->Comb_Font;
  const QSignalBlocker block(font);
  font->clear();
  font->addItems(families);
  // When the system lacks kSongTiFamily it is inserted at the top, so the find below cannot fail
  // and that family is always selected.
  if (font->findText(kSongTiFamily, Qt::MatchExactly) < 0) font->insertItem(0, kSongTiFamily);
  font->setCurrentIndex(font->findText(kSongTiFamily, Qt::MatchExactly));
}

void ScreenGroups::SelectFirstColours() {
  for (QComboBox* c :
       {title_->Comb_TitleColor, Comb_TimerColor, Comb_YearColor, Comb_WeekColor, Comb_TimeColor}) {
    // Lists with no items are left alone.
    if (c->count() > 0) c->setCurrentIndex(0);
  }
}

// Aggregate initialisation: the order here must follow the member order of ClockGroupControls.
ClockGroupControls ScreenGroups::ClockControls() const {
  return {Comb_DateTime,  Comb_TimerColor, Chk_Time,  Comb_YearColor, Comb_WeekColor,
          Comb_TimeColor, GrpTime,         Grp_TimeE, GrpTemperature};
}

// Only the button pointers are filled in; the view's other members are left as the caller set
// them.
void ScreenGroups::AddSendControls(SendControlsView& v) const {
  v.BitBtn_Main = BitBtn_Main;
  v.Btn_LockDivide = Btn_LockDivide;
  v.BitBtn_Title = title_->BitBtn_Title;
  v.BitBtn_Time = BitBtn_Time;
  v.BitBtn_TimeE = BitBtn_TimeE;
  v.BlBtn_Temperature = BlBtn_Temperature;
}

int ScreenGroups::InModeEffect() const {
  // The trimmed text is passed along with the index, so an item with padding still matches by
  // text.
  return StoredInEffect(ToUtf8(Comb_InMode->currentText().trimmed()), Comb_InMode->currentIndex());
}

void ScreenGroups::ApplyStaticDisplayRule(int nodeCount) {
  // A rule of the list, not a choice of the user: no entry is written.
  const QSignalBlocker block(Comb_InMode);
  // On an empty list last is -1 and the rule is given an empty string as the last item.
  const int last = Comb_InMode->count() - 1;
  const std::string lastItem = last >= 0 ? ToUtf8(Comb_InMode->itemText(last).trimmed()) : std::string();
  switch (StaticDisplayRule(nodeCount, lastItem)) {
    case StaticItemChange::Remove: Comb_InMode->removeItem(last); break;
    case StaticItemChange::Append: Comb_InMode->addItem(kStaticDisplay); break;
    case StaticItemChange::None: break;
  }
}

void ScreenGroups::ShowEntry(const EntryControls& e) {
  // Showing a page is not an edit: no change handler may write its values
  // back (with CheckBox1 checked that would overwrite every page behind it).
  const QSignalBlocker b1(Comb_InMode), b2(SpEdt_RunSpeed), b3(SpEdt_ShowTime);
  // With staticText, the static item is chosen when the list has it; when it does not, inModeIndex
  // is used instead.
  const int staticItem = Comb_InMode->findText(kStaticDisplay);
  Comb_InMode->setCurrentIndex(e.staticText && staticItem >= 0 ? staticItem : e.inModeIndex);
  SpEdt_RunSpeed->setValue(e.runSpeed);
  SpEdt_ShowTime->setValue(e.stayTime);
}

namespace {

// Returns the clamped value. When the clamp changed it, the edit is set back with its signal
// blocked, so the handler is not entered again, and its text is selected so the next keystroke
// replaces it.
int TakeClamped(QSpinBox* edit, ClampedValue (*clamp)(int)) {
  const ClampedValue c = clamp(edit->value());
  if (c.setBack) {
    const QSignalBlocker block(edit);
    edit->setValue(c.value);
    edit->selectAll();
  }
  return c.value;
}

}  // namespace

int ScreenGroups::TakeRunSpeed() {
  return TakeClamped(SpEdt_RunSpeed, ClampRunSpeed);
}

int ScreenGroups::TakeStayTime() {
  return TakeClamped(SpEdt_ShowTime, ClampStayTime);
}

// Read by the effect handlers: checked means an edit also goes to the pages that follow the
// selected one.
bool ScreenGroups::SpreadToFollowing() const {
  return CheckBox1->isChecked();
}

// Only the two spin boxes are switched here; Comb_InMode has its own switch in SetInModeEnabled,
// and the whole group has SetEffectGroupEnabled.
void ScreenGroups::SetEffectsEnabled(bool enabled) {
  SpEdt_RunSpeed->setEnabled(enabled);
  SpEdt_ShowTime->setEnabled(enabled);
}

void ScreenGroups::SetEffectGroupEnabled(bool enabled) {
  GroupBox4->setEnabled(enabled);
}

void ScreenGroups::SetInModeEnabled(bool enabled) {
  Comb_InMode->setEnabled(enabled);
}

std::string ScreenGroups::LockCaption() const {
  return ToUtf8(Btn_LockDivide->text());
}

void ScreenGroups::SetLockCaption(const std::string& caption) {
  Btn_LockDivide->setText(FromUtf8(caption));
  // The accessible name follows the new caption, as it does at creation.
  Btn_LockDivide->setAccessibleName(Btn_LockDivide->text());
}

void ScreenGroups::SetLockEnabled(bool enabled) {
  Btn_LockDivide->setEnabled(enabled);
}

void ScreenGroups::SetLockVisible(bool visible) {
  Btn_LockDivide->setVisible(visible);
}

void ScreenGroups::ShowTimePageItems(bool visible) {
  panel_->N28->setVisible(visible);
  panel_->N29->setVisible(visible);
  // N28 is enabled when the items are shown; hiding them leaves its enabled state as it was.
  if (visible) panel_->N28->setEnabled(true);
}

void ScreenGroups::ClearSubtitleText() {
  title_->Edt_Title->clear();
}

void ScreenGroups::ConvertSubtitle() {
  // Runs the panel's convert handler directly, as a click on its button would.
  title_->BitBtn5Click();
}
