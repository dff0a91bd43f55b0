/*
 * Builds the column of per-area group boxes: the main-area file panel with its effect settings and
 * send and lock buttons, the subtitle panel, two clock groups, the temperature send button and the
 * screen group. Every group starts hidden and ShowGroupOf shows at most one, matching the selected
 * node kind. Several members alias widgets that MainAreaPanel and SubtitlePanel create, so the
 * window reaches them through this class. SetCaptions and ApplyChoiceLists refresh titles and the
 * effect and clock-format lists for each screen, with signals blocked so refilling a combo does
 * not fire change handlers.
 */
#include "editor/ui/screen_groups.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "editor/screen_view.h"
#include "editor/send_controls.h"
#include "editor/ui/main_area_panel.h"
#include "editor/ui/new_controls.h"
#include "editor/ui/subtitle_panel.h"
#include "platform/render/led_font.h"
#include "platform/render/qt_text.h"

namespace {

QGroupBox* NewGroup(QWidget* parent, const char* name) {
  auto* g = new QGroupBox(parent);
  g->setObjectName(QString::fromLatin1(name));
  // Created hidden; only ShowGroupOf makes a group visible.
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
  // Added to an empty combo, so the colours sit at indices 0, 1 and 2 and red becomes current.
  QComboBox* c = NewCombo(parent, name, accessible);
  c->addItems({QStringLiteral("红"), QStringLiteral("黄"), QStringLiteral("绿")});
  return c;
}

}  // namespace

ScreenGroups::ScreenGroups(ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  GrpPrimary = NewGroup(this, "GrpPrimary");
  {
    auto* g = new QHBoxLayout(GrpPrimary);
    // The main area's file tree with its buttons and context menu.
    Panel = new MainAreaPanel(doc, folder, prompter, GrpPrimary);
    TrVew_File = Panel->TrVew_File;
    PopupMenu_Tree = Panel->PopupMenu_Tree;
    N28 = Panel->N28;
    N29 = Panel->N29;
    // Stretch factor 1 gives the tree panel whatever width the effects box and buttons leave.
    g->addWidget(Panel, 1);
    auto* side = new QVBoxLayout;
    GroupBox4 = new QGroupBox(QStringLiteral("显示特效"), GrpPrimary);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    GroupBox4->setAccessibleName(GroupBox4->title());
    auto* effects = new QGridLayout(GroupBox4);
    effects->setContentsMargins(4, 2, 4, 2);
    effects->setVerticalSpacing(2);
    Comb_InMode = NewCombo(GroupBox4, "Comb_InMode", QStringLiteral("入场方式"));
    // Not editable, so only listed effects can be chosen.
    Comb_InMode->setEditable(false);
    effects->addWidget(Comb_InMode, 0, 0, 1, 2);
    // The spin boxes carry their own arrows (SpinButton2 and SpinButton3).
    SpEdt_RunSpeed = NewSpin(GroupBox4, "SpEdt_RunSpeed", QStringLiteral("运行速度"), 127);
    SpEdt_ShowTime = NewSpin(GroupBox4, "SpEdt_ShowTime", QStringLiteral("停留时间"), 255);
    effects->addWidget(SpEdt_RunSpeed, 1, 0);
    effects->addWidget(SpEdt_ShowTime, 1, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("以下设置为当前状态"), GroupBox4);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setAccessibleName(CheckBox1->text());
    effects->addWidget(CheckBox1, 2, 0, 1, 2);
    g->addWidget(GroupBox4);
    BitBtn_Main = NewButton(GrpPrimary, "BitBtn_Main", QStringLiteral("发送"));
    // The window's lock command reads this button's text back as the caption it sends.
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
    Title = new SubtitlePanel(doc, folder, prompter, GrpDownTitle);
    g->addWidget(Title);
    // These members point into the subtitle panel's own widgets; the panel builds them.
    Edt_Title = Title->Edt_Title;
    Comb_Font = Title->Comb_Font;
    Comb_TitleColor = Title->Comb_TitleColor;
    BitBtn_Title = Title->BitBtn_Title;
  }
  GrpTime = NewGroup(this, "GrpTime");
  {
    auto* g = new QGridLayout(GrpTime);
    // Starts empty; ApplyChoiceLists fills it from ClockFormats for the current screen.
    Comb_DateTime = NewCombo(GrpTime, "Comb_DateTime", QStringLiteral("显示格式"));
    Comb_TimerColor = NewColourCombo(GrpTime, "Comb_TimerColor", QStringLiteral("时钟颜色"));
    BitBtn_Time = NewButton(GrpTime, "BitBtn_Time", QStringLiteral("发送"));
    g->addWidget(Comb_DateTime, 0, 0);
    g->addWidget(Comb_TimerColor, 0, 1);
    g->addWidget(BitBtn_Time, 0, 2);
  }
  // The clock group with separate date, week and time colours, which ShowGroupOf picks when model4
  // is true.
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
  // GrpPing gets no layout or children here.
  GrpPing = NewGroup(this, "GrpPing");
  for (QGroupBox* g : {GrpPrimary, GrpDownTitle, GrpTime, Grp_TimeE, GrpTemperature, GrpPing})
    layout->addWidget(g);
  // The trailing stretch keeps the visible group at the top instead of spreading it.
  layout->addStretch();
  // Filled with DesignedEffects once; ApplyChoiceLists later adjusts this list per screen from
  // whatever it holds then.
  for (const auto& e : DesignedEffects()) Comb_InMode->addItem(FromUtf8(e));
}

void ScreenGroups::ShowGroupOf(NodeKind kind, bool model4) {
  QGroupBox* shown = nullptr;
  switch (kind) {
    case NodeKind::Clock: shown = model4 ? Grp_TimeE : GrpTime; break;
    case NodeKind::MainArea: shown = GrpPrimary; break;
    case NodeKind::Subtitle: shown = GrpDownTitle; break;
    case NodeKind::Temperature: shown = GrpTemperature; break;
    // A screen node leaves shown null, so all six groups are hidden, GrpPing included.
    case NodeKind::Screen: break;
  }
  for (QGroupBox* g : {GrpPrimary, GrpDownTitle, GrpTime, Grp_TimeE, GrpTemperature, GrpPing}) {
    g->setVisible(g == shown);
  }
}

void ScreenGroups::SetCaptions(const GroupCaptions& c) {
  auto set = [](QGroupBox* g, const std::string& text) {
    g->setTitle(FromUtf8(text));
    // The accessible name follows the new title, so a screen reader announces the current caption.
    g->setAccessibleName(g->title());
  };
  set(GrpDownTitle, c.subtitle);
  set(GrpTime, c.clock);
  set(Grp_TimeE, c.clock);
  set(GrpPrimary, c.primary);
  set(GrpTemperature, c.temperature);
  set(GrpPing, c.screen);
}

void ScreenGroups::ApplyChoiceLists(const TScreenRecord& r) {
  {
    // The effect list is adjusted from what the previous screen left in it.
    const QSignalBlocker block(Comb_InMode);
    std::vector<std::string> list;
    for (int i = 0; i < Comb_InMode->count(); ++i) list.push_back(ToUtf8(Comb_InMode->itemText(i)));
    // The selection is kept by text because the adjusted list may shift positions; if that text is
    // gone, the first effect is chosen.
    const QString selected = Comb_InMode->currentText();
    AdjustEffectList(list, r);
    Comb_InMode->clear();
    for (const auto& e : list) Comb_InMode->addItem(FromUtf8(e));
    const int again = Comb_InMode->findText(selected);
    Comb_InMode->setCurrentIndex(again >= 0 ? again : 0);
  }
  {
    const QSignalBlocker block(Comb_DateTime);
    // Unlike the effect list, the clock format is carried over by position, not by text.
    const int remembered = Comb_DateTime->currentIndex();
    Comb_DateTime->clear();
    for (const auto& f : ClockFormats(r)) Comb_DateTime->addItem(FromUtf8(f));
    Comb_DateTime->setCurrentIndex(ReselectPosition(remembered, Comb_DateTime->count()));
  }
}

void ScreenGroups::FillFontList(const QStringList& families) {
  // Blocking stops the clear and refill from reporting font changes.
  const QSignalBlocker block(Comb_Font);
  Comb_Font->clear();
  Comb_Font->addItems(families);
  // kSongTiFamily is inserted first when the system list lacks it, so the selection below always
  // finds it.
  if (Comb_Font->findText(kSongTiFamily, Qt::MatchExactly) < 0) Comb_Font->insertItem(0, kSongTiFamily);
  Comb_Font->setCurrentIndex(Comb_Font->findText(kSongTiFamily, Qt::MatchExactly));
}
