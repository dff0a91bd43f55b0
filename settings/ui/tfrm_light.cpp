/*
 * Builds a brightness dialog for one screen. Radio buttons pick one of three pages held in a
 * stacked layout: a manual level slider and its send button, three timed groups (each with a check
 * box, a time and a level) and their send button, and a page with only a send button. FormCreate
 * reads the stored LightSettings for screenIndex_ into the controls, and Settings reads the
 * controls back into a LightSettings. Every page index, the radio order and LightMode are linked
 * by casting the mode to int. Each send button calls SendIn with its own mode, which writes the
 * settings and then sends them through the context from sendContext_.
 */
#include "settings/ui/tfrm_light.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedLayout>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "editor/screen_table.h"
#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"

namespace {

// These are the captions of the three timed groups, indexed by group 0 to 2. BuildControls uses
// g+1 as the suffix of the matching object names.
constexpr const char* kGroupCaptions[3] = {"第一组", "第二组", "第三组"};

// Sets both the object name and the accessible name, then returns the same widget so it can be
// assigned in one line.
template <class W>
W* Named(W* w, const QString& name, const QString& accessible) {
  w->setObjectName(name);
  w->setAccessibleName(accessible);
  return w;
}

// Every level slider runs from 0 to kLightLevelMax, moves one step per page key and starts at the
// top. FormCreate then sets the stored level.
QSlider* LevelBar(const QString& name, const QString& accessible, QWidget* parent) {
  auto* s = Named(new QSlider(Qt::Horizontal, parent), name, accessible);
  s->setRange(0, kLightLevelMax);
  s->setPageStep(1);
  s->setTickPosition(QSlider::TicksBelow);
  s->setValue(kLightLevelMax);
  return s;
}

QPushButton* SendButton(const char* name, QWidget* parent) {
  auto* b = Named(new QPushButton(FromUtf8("发送"), parent), name, FromUtf8("发送"));
  b->setToolTip(FromUtf8("发送亮度调整值."));
  b->setAccessibleDescription(b->toolTip());
  return b;
}

// Only the hour and the minute cross between QTime and LightTime. Seconds are dropped, matching
// the HH:mm display format.
QTime ToQTime(LightTime t) {
  return QTime(t.hour, t.minute);
}

LightTime FromQTime(const QTime& t) {
  return {t.hour(), t.minute()};
}

}  // namespace

TFrm_Light::TFrm_Light(QWidget* owner, int screenIndex, const WorkFolder& folder, Prompter& prompter,
                       std::function<SendContext()> sendContext)
    : QDialog(owner),
      screenIndex_(screenIndex),
      folder_(folder),
      prompter_(prompter),
      sendContext_(std::move(sendContext)) {
  setObjectName("TFrm_Light");
  setWindowTitle(FromUtf8("亮度调整"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(324, 239);
  // The controls must exist before FormCreate reads the stored settings into them.
  BuildControls();
  FormCreate();
}

void TFrm_Light::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  GrpBox_Light = Named(new QGroupBox(this), "GrpBox_Light", QString());
  outer->addWidget(GrpBox_Light);
  auto* inner = new QVBoxLayout(GrpBox_Light);

  auto* modes = new QHBoxLayout;
  RadBtn_Hand =
      Named(new QRadioButton(FromUtf8("手工调亮"), GrpBox_Light), "RadBtn_Hand", FromUtf8("手工调亮"));
  RadBtn_Auto =
      Named(new QRadioButton(FromUtf8("分时调亮"), GrpBox_Light), "RadBtn_Auto", FromUtf8("分时调亮"));
  RadBtn_Auto2 =
      Named(new QRadioButton(FromUtf8("自动调亮"), GrpBox_Light), "RadBtn_Auto2", FromUtf8("自动调亮"));
  RadBtn_Hand->setChecked(true);
  for (QRadioButton* r : {RadBtn_Hand, RadBtn_Auto, RadBtn_Auto2}) modes->addWidget(r);
  inner->addLayout(modes);

  pages_ = new QStackedLayout;
  inner->addLayout(pages_);

  GrpBox_Hand = Named(new QGroupBox(GrpBox_Light), "GrpBox_Hand", FromUtf8("手工调亮"));
  auto* hand = new QVBoxLayout(GrpBox_Hand);
  TrackBox_Light = LevelBar("TrackBox_Light", FromUtf8("亮度"), GrpBox_Hand);
  Btn_Light = SendButton("Btn_Light", GrpBox_Hand);
  hand->addWidget(TrackBox_Light);
  hand->addWidget(Btn_Light, 0, Qt::AlignRight);

  GrpBox_Auto = Named(new QGroupBox(GrpBox_Light), "GrpBox_Auto", FromUtf8("分时调亮"));
  auto* timed = new QGridLayout(GrpBox_Auto);
  for (int g = 0; g < 3; ++g) {
    const QString n = QString::number(g + 1);
    const QString caption = FromUtf8(kGroupCaptions[g]);
    ChkBox[g] = Named(new QCheckBox(caption, GrpBox_Auto), "ChkBox" + n, caption);
    DateTime[g] = Named(new QTimeEdit(GrpBox_Auto), "DateTime" + n, caption + FromUtf8("时间"));
    DateTime[g]->setDisplayFormat("HH:mm");
    // The order is checked on a whole time, not on the half-typed hour.
    DateTime[g]->setKeyboardTracking(false);
    // A group's time and level start disabled. FormCreate's call to ChkBoxClick enables them when
    // the stored group is in use.
    DateTime[g]->setEnabled(false);
    TrackBox_Light_Time[g] = LevelBar("TrackBox_Light_Time" + n, caption + FromUtf8("亮度"), GrpBox_Auto);
    TrackBox_Light_Time[g]->setEnabled(false);
    timed->addWidget(ChkBox[g], g, 0);
    timed->addWidget(DateTime[g], g, 1);
    timed->addWidget(TrackBox_Light_Time[g], g, 2);
  }
  Btn_Auto = SendButton("Btn_Auto", GrpBox_Auto);
  timed->addWidget(Btn_Auto, 3, 2, Qt::AlignRight);

  GrpBox_Auto2 = Named(new QGroupBox(GrpBox_Light), "GrpBox_Auto2", FromUtf8("自动调亮"));
  auto* automatic = new QVBoxLayout(GrpBox_Auto2);
  Btn_Auto2 = SendButton("Btn_Auto2", GrpBox_Auto2);
  automatic->addStretch();
  automatic->addWidget(Btn_Auto2, 0, Qt::AlignRight);

  // Pages are added in the order Manual, Timed, Automatic. ShowPage, and FormCreate's radio array,
  // use the LightMode value cast to int as the index, so this order must agree with the enum's.
  for (QGroupBox* page : {GrpBox_Hand, GrpBox_Auto, GrpBox_Auto2}) pages_->addWidget(page);

  // clicked is emitted only for a user's click, so checking a radio in FormCreate switches no
  // page. FormCreate therefore calls ShowPage itself.
  connect(RadBtn_Hand, &QRadioButton::clicked, this, [this] { ShowPage(LightMode::Manual); });
  connect(RadBtn_Auto, &QRadioButton::clicked, this, [this] { ShowPage(LightMode::Timed); });
  connect(RadBtn_Auto2, &QRadioButton::clicked, this, [this] { ShowPage(LightMode::Automatic); });
  for (int g = 0; g < 3; ++g) {
    // Each lambda captures its group number g, so one handler serves all three rows.
    connect(ChkBox[g], &QCheckBox::clicked, this, [this, g] { ChkBoxClick(g); });
    connect(DateTime[g], &QTimeEdit::timeChanged, this, [this, g] { DateTimeChange(g); });
  }
  connect(Btn_Light, &QPushButton::clicked, this, &TFrm_Light::Btn_LightClick);
  connect(Btn_Auto, &QPushButton::clicked, this, &TFrm_Light::Btn_AutoClick);
  connect(Btn_Auto2, &QPushButton::clicked, this, &TFrm_Light::Btn_Auto2Click);
  for (QPushButton* b : {Btn_Light, Btn_Auto, Btn_Auto2}) b->setEnabled(static_cast<bool>(sendContext_));
}

void TFrm_Light::FormCreate() {
  // The group box title is the screen's number from ScreenNumber(screenIndex_) followed by a fixed
  // suffix. The same text becomes its accessible name.
  const QString caption = QString::number(ScreenNumber(screenIndex_)) + FromUtf8("号显示屏");
  GrpBox_Light->setTitle(caption);
  GrpBox_Light->setAccessibleName(caption);
  const LightSettings s = ReadLightSettings(folder_, screenIndex_);
  QRadioButton* radio[] = {RadBtn_Hand, RadBtn_Auto, RadBtn_Auto2};
  radio[static_cast<int>(s.mode)]->setChecked(true);
  ShowPage(s.mode);
  TrackBox_Light->setValue(s.level);
  for (int g = 0; g < 3; ++g) {
    const LightGroup& group = s.groups[static_cast<std::size_t>(g)];
    ChkBox[g]->setChecked(group.used);
    // ChkBoxClick is called by hand because setChecked does not emit clicked. Without this call,
    // the time and level of a group in use would stay disabled.
    ChkBoxClick(g);
    // Signals are blocked so that loading the time does not run DateTimeChange. That slot would
    // check the order against groups whose times are not loaded yet, and could raise messages
    // while the dialog opens.
    const QSignalBlocker quiet(DateTime[g]);
    DateTime[g]->setTime(ToQTime(group.time));
    TrackBox_Light_Time[g]->setValue(group.level);
  }
}

void TFrm_Light::ShowPage(LightMode mode) {
  pages_->setCurrentIndex(static_cast<int>(mode));
}

void TFrm_Light::ChkBoxClick(int g) {
  const bool on = ChkBox[g]->isChecked();
  DateTime[g]->setEnabled(on);
  TrackBox_Light_Time[g]->setEnabled(on);
}

// Reads every control whatever page is shown. The groups and the manual level are filled for any
// mode; only s.mode differs between the three send buttons.
LightSettings TFrm_Light::Settings(LightMode mode) const {
  LightSettings s;
  s.mode = mode;
  s.level = TrackBox_Light->value();
  for (int g = 0; g < 3; ++g)
    s.groups[static_cast<std::size_t>(g)] = {ChkBox[g]->isChecked(), FromQTime(DateTime[g]->time()),
                                             TrackBox_Light_Time[g]->value()};
  return s;
}

void TFrm_Light::DateTimeChange(int g) {
  // The mode here only fills s.mode. KeepScheduleInOrder receives just the groups and the index of
  // the edited one.
  LightSettings s = Settings(LightMode::Timed);
  for (const std::string& message : KeepScheduleInOrder(s.groups, g))
    prompter_.Message(kLightTitle, message, MsgIcon::Question, MsgButtons::Ok);
  const QSignalBlocker quiet(DateTime[g]);
  // Group g's time is read back from s after KeepScheduleInOrder and shown, so any change the call
  // made to it reaches the box. The blocker stops this setTime from running DateTimeChange again.
  DateTime[g]->setTime(ToQTime(s.groups[static_cast<std::size_t>(g)].time));
}

void TFrm_Light::SendIn(LightMode mode) {
  // The buttons are disabled without a callback, but the slots are public, so the check stays.
  if (!sendContext_) return;
  GuardCommand(prompter_, [&] {
    const LightSettings s = Settings(mode);
    // The settings are written to the folder before the link is fetched and the command is sent,
    // all within one GuardCommand.
    WriteLightSettings(folder_, screenIndex_, s);
    SendContext ctx = sendContext_();
    SendBrightness(ctx, screenIndex_, mode, s);
  });
}

void TFrm_Light::Btn_LightClick() {
  SendIn(LightMode::Manual);
}
void TFrm_Light::Btn_AutoClick() {
  SendIn(LightMode::Timed);
}
void TFrm_Light::Btn_Auto2Click() {
  SendIn(LightMode::Automatic);
}
