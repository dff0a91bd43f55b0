/*
 * Builds the clock and temperature controls a screen needs, wires them up, and moves their state
 * to and from the band refresh and the per-screen settings files. The constructor takes the
 * designed group boxes from ScreenGroups, adds the missing widgets to their layouts, then calls
 * Connect. User edits emit refreshWanted, plus clockEdited or temperatureEdited for the models 0
 * to 3 controls. Read turns the controls into BandControls, which Refresh passes to
 * UpdateTimeTemperatureBand and then draws. LoadSettings fills the controls with their signals
 * blocked, so loading emits no edit signals.
 */
#include "app/ui/clock_band.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QSignalBlocker>

#include "app/ui/screen_groups.h"
#include "editor/render/time_band_image.h"
#include "editor/ui/new_controls.h"
#include "editor/work_files.h"
#include "platform/io_error.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"
#include "platform/ui/accessible_caption.h"
#include "platform/work_folder.h"

namespace {

// ApplyColourItems keeps a leading part of these lists, so their order decides which colours stay
// when fewer are offered; this order serves the models 0 to 3 colour list and the temperature
// colour list.
const QStringList kRedYellowGreen = {QStringLiteral("红"), QStringLiteral("黄"), QStringLiteral("绿")};
// The order used by the three model 4 part colour lists.
const QStringList kRedGreenYellow = {QStringLiteral("红"), QStringLiteral("绿"), QStringLiteral("黄")};

// Checks the buttons in order left, centre, right; None comes back only when none of the three is
// checked.
BandAlignment AlignmentOf(const QRadioButton* left, const QRadioButton* centre, const QRadioButton* right) {
  if (left->isChecked()) return BandAlignment::Left;
  if (centre->isChecked()) return BandAlignment::Centre;
  return right->isChecked() ? BandAlignment::Right : BandAlignment::None;
}

// Any value other than Left or Centre, None included, checks the right button. Only the button
// being checked has its signals blocked.
void CheckAlignment(BandAlignment a, QRadioButton* left, QRadioButton* centre, QRadioButton* right) {
  QRadioButton* b = a == BandAlignment::Left ? left : a == BandAlignment::Centre ? centre : right;
  const QSignalBlocker block(b);
  b->setChecked(true);
}

// An index out of range selects item 0 instead, so a stored item 5 in a four-item list shows item
// 0. The blocker keeps the change from reaching the list's connections.
void Select(QComboBox* list, int item) {
  const QSignalBlocker block(list);
  list->setCurrentIndex(item >= 0 && item < list->count() ? item : 0);
}

// Null when the box's layout is not a grid; callers then add nothing to that box.
QGridLayout* GridOf(QGroupBox* g) {
  return qobject_cast<QGridLayout*>(g->layout());
}

}  // namespace

// Takes the designed widgets first, so the later steps can name them by caption and place them
// beside the new controls.
ClockBand::ClockBand(ScreenGroups* groups, QTimer* timer, Clock& clock, const WorkFolder& folder,
                     Prompter& prompter, QObject* parent)
    : QObject(parent), timer_(timer), clock_(&clock), folder_(folder), prompter_(prompter) {
  const ClockGroupControls designed = groups->ClockControls();
  Comb_DateTime = designed.Comb_DateTime;
  Comb_TimerColor = designed.Comb_TimerColor;
  Chk_Time = designed.Chk_Time;
  Comb_YearColor = designed.Comb_YearColor;
  Comb_WeekColor = designed.Comb_WeekColor;
  Comb_TimeColor = designed.Comb_TimeColor;

  QGroupBox* time = designed.GrpTime;
  Lbl_TimeColor = NewLabel(time, "Lbl_TimeColor", QStringLiteral("颜色"));
  RadioBtn_Left = NewRadio(time, "RadioBtn_Left", QStringLiteral("居左"), true);
  RadioBtn_Center = NewRadio(time, "RadioBtn_Center", QStringLiteral("居中"));
  RadioBtn_Right = NewRadio(time, "RadioBtn_Right", QStringLiteral("居右"));
  // The designed colour list is named after the new label placed above it.
  NameByCaption(Comb_TimerColor, Comb_TimerColor->accessibleName(), Lbl_TimeColor);
  if (QGridLayout* g = GridOf(time)) {
    g->addWidget(Lbl_TimeColor, 1, 0);
    g->addWidget(RadioBtn_Left, 2, 0);
    g->addWidget(RadioBtn_Center, 2, 1);
    g->addWidget(RadioBtn_Right, 2, 2);
  }

  QGroupBox* timeE = designed.Grp_TimeE;
  Chk_Year = NewCheck(timeE, "Chk_Year", QStringLiteral("日期"));
  Chk_Week = NewCheck(timeE, "Chk_Week", QStringLiteral("星期"));
  Comb_Year = NewCombo(
      timeE, "Comb_Year", QStringLiteral("日期格式"),
      {QStringLiteral("YYYY年MM月DD日"), QStringLiteral("YY年MM月DD日"), QStringLiteral("MM/DD/YYYY"),
       QStringLiteral("YYYY/MM/DD"), QStringLiteral("YYYY-MM-DD"), QStringLiteral("YY.MM.DD")});
  Comb_Week = NewCombo(timeE, "Comb_Week", QStringLiteral("星期格式"),
                       {QStringLiteral("星期一"), QStringLiteral("Mon")});
  Comb_Time = NewCombo(timeE, "Comb_Time", QStringLiteral("时间格式"),
                       {QStringLiteral("HH时mm分ss秒"), QStringLiteral("HH时mm分"),
                        QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm")});
  // The card numbers model 4's colours red, green, yellow; the lists follow.
  for (QComboBox* c : {Comb_YearColor, Comb_WeekColor, Comb_TimeColor}) {
    // Blocked so that refilling the designed lists reaches none of their connections.
    const QSignalBlocker block(c);
    c->clear();
    c->addItems(kRedGreenYellow);
    c->setCurrentIndex(0);
  }
  for (QComboBox* c : {Comb_Year, Comb_Week, Comb_Time}) NameByCaption(c, c->accessibleName());
  // These stay disabled until a part's box is clicked or LoadSettings enables them from a stored
  // part that is on.
  for (QWidget* w : std::initializer_list<QWidget*>{Comb_Year, Comb_Week, Comb_Time, Comb_YearColor,
                                                    Comb_WeekColor, Comb_TimeColor})
    w->setEnabled(false);
  RadbtnAlign1 = NewRadio(timeE, "RadbtnAlign1", QStringLiteral("居左"), true);
  RadbtnAlign2 = NewRadio(timeE, "RadbtnAlign2", QStringLiteral("居中"));
  RadbtnAlign3 = NewRadio(timeE, "RadbtnAlign3", QStringLiteral("居右"));
  if (QGridLayout* g = GridOf(timeE)) {
    // Rows 0 and 1 hold the designed colour lists, Chk_Time and the button.
    g->addWidget(Chk_Year, 2, 0);
    g->addWidget(Comb_Year, 2, 1);
    g->addWidget(Chk_Week, 3, 0);
    g->addWidget(Comb_Week, 3, 1);
    g->addWidget(Comb_Time, 4, 1);
    g->addWidget(RadbtnAlign1, 5, 0);
    g->addWidget(RadbtnAlign2, 5, 1);
    g->addWidget(RadbtnAlign3, 5, 2);
  }

  QGroupBox* temperature = designed.GrpTemperature;
  // The temperature controls get their own grid inside a holder, which goes at the top of the
  // box's layout.
  auto* holder = new QWidget(temperature);
  auto* grid = new QGridLayout(holder);
  grid->setContentsMargins(0, 0, 0, 0);
  Lbl_Temper = NewLabel(holder, "Lbl_Temper", QStringLiteral("显示格式"));
  Comb_TemperatureMode = NewCombo(holder, "Comb_TemperatureMode", QStringLiteral("显示格式"),
                                  {QStringLiteral("摄氏(℃)"), QStringLiteral("华氏(℉)")});
  Comb_Temperature = NewCombo(holder, "Comb_Temperature", QStringLiteral("温度颜色"), kRedYellowGreen);
  GrpBx_Temperature = new QGroupBox(QStringLiteral("对齐方式"), holder);
  GrpBx_Temperature->setObjectName(QStringLiteral("GrpBx_Temperature"));
  GrpBx_Temperature->setAccessibleName(GrpBx_Temperature->title());
  auto* align = new QHBoxLayout(GrpBx_Temperature);
  Rad_TempLeft = NewRadio(GrpBx_Temperature, "Rad_TempLeft", QStringLiteral("居左"));
  Rad_TempCenter = NewRadio(GrpBx_Temperature, "Rad_TempCenter", QStringLiteral("居中"));
  // Unlike the two clock alignment groups, which start left, the temperature group starts
  // right-aligned.
  Rad_TempRight = NewRadio(GrpBx_Temperature, "Rad_TempRight", QStringLiteral("居右"), true);
  for (QRadioButton* b : {Rad_TempLeft, Rad_TempCenter, Rad_TempRight}) align->addWidget(b);
  NameByCaption(Comb_TemperatureMode, Lbl_Temper->text(), Lbl_Temper);
  NameByCaption(Comb_Temperature, Comb_Temperature->accessibleName());
  grid->addWidget(Lbl_Temper, 0, 0);
  grid->addWidget(Comb_TemperatureMode, 0, 1);
  grid->addWidget(Comb_Temperature, 1, 0, 1, 2);
  grid->addWidget(GrpBx_Temperature, 2, 0, 1, 2);
  // Only a box layout receives the holder; with any other layout the holder is still a child of
  // the box but is not laid out.
  if (auto* box = qobject_cast<QBoxLayout*>(temperature->layout())) box->insertWidget(0, holder, 1);

  Connect();
}

// Each connection uses the user-only signals activated and clicked, so programmatic
// setCurrentIndex or setChecked calls trigger none of them.
void ClockBand::Connect() {
  auto clockEdit = [this] {
    // The refresh signal goes before the edit signal in both lambdas.
    emit refreshWanted();
    emit clockEdited();
  };
  auto temperatureEdit = [this] {
    emit refreshWanted();
    emit temperatureEdited();
  };
  connect(Comb_DateTime, &QComboBox::activated, this, clockEdit);
  connect(Comb_TimerColor, &QComboBox::activated, this, clockEdit);
  for (QRadioButton* b : {RadioBtn_Left, RadioBtn_Center, RadioBtn_Right})
    connect(b, &QRadioButton::clicked, this, clockEdit);
  connect(Comb_TemperatureMode, &QComboBox::activated, this, temperatureEdit);
  connect(Comb_Temperature, &QComboBox::activated, this, temperatureEdit);
  for (QRadioButton* b : {Rad_TempLeft, Rad_TempCenter, Rad_TempRight})
    connect(b, &QRadioButton::clicked, this, temperatureEdit);

  // Model 4: a part's box enables its lists; its changes only refresh.
  const std::pair<QCheckBox*, std::pair<QComboBox*, QComboBox*>> parts[] = {
      {Chk_Year, {Comb_Year, Comb_YearColor}},
      {Chk_Week, {Comb_Week, Comb_WeekColor}},
      {Chk_Time, {Comb_Time, Comb_TimeColor}}};
  for (const auto& [box, lists] : parts) {
    QComboBox *format = lists.first, *colour = lists.second;
    // The lambda captures the three widgets by value, so each box toggles its own pair of lists.
    connect(box, &QCheckBox::clicked, this, [this, box, format, colour] {
      format->setEnabled(box->isChecked());
      colour->setEnabled(box->isChecked());
      emit refreshWanted();
    });
    connect(format, &QComboBox::activated, this, &ClockBand::refreshWanted);
    connect(colour, &QComboBox::activated, this, &ClockBand::refreshWanted);
  }
  for (QRadioButton* b : {RadbtnAlign1, RadbtnAlign2, RadbtnAlign3})
    connect(b, &QRadioButton::clicked, this, &ClockBand::refreshWanted);

  // While a format or colour list of models 0 to 3 has the focus the refresh
  // pauses, so it does not redraw under an open list.
  for (QComboBox* c : {Comb_DateTime, Comb_TimerColor, Comb_Temperature}) c->installEventFilter(this);
}

// FocusIn stops the timer and FocusOut starts it again. The check on popups keeps a dropped-down
// list from restarting it. With no timer, the filter does nothing.
bool ClockBand::eventFilter(QObject* watched, QEvent* event) {
  // Dropping a list down moves the focus into its popup and back (a popup
  // focus change, then the popup's list taking it): as far as the pause
  // goes, the list keeps the focus all that time.
  if (timer_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
      !QApplication::activePopupWidget()) {
    if (event->type() == QEvent::FocusIn)
      timer_->stop();
    else
      timer_->start();
  }
  // The filter never consumes the event; the focus change still reaches the list.
  return QObject::eventFilter(watched, event);
}

BandControls ClockBand::Read() const {
  BandControls c;
  // The format is stored as the list's text, while every other list is stored as its index.
  c.clock.formatText = ToUtf8(Comb_DateTime->currentText());
  c.clock.alignment = AlignmentOf(RadioBtn_Left, RadioBtn_Center, RadioBtn_Right);
  c.clock.colourItem = Comb_TimerColor->currentIndex();
  c.temperature.colourItem = Comb_Temperature->currentIndex();
  c.temperature.unitItem = Comb_TemperatureMode->currentIndex();
  c.temperature.alignment = AlignmentOf(Rad_TempLeft, Rad_TempCenter, Rad_TempRight);
  auto part = [](const QCheckBox* box, const QComboBox* format, const QComboBox* colour) {
    return ClockPartChoice{box->isChecked(), format->currentIndex(), colour->currentIndex()};
  };
  c.model4.date = part(Chk_Year, Comb_Year, Comb_YearColor);
  c.model4.week = part(Chk_Week, Comb_Week, Comb_WeekColor);
  c.model4.time = part(Chk_Time, Comb_Time, Comb_TimeColor);
  // Model 4 reads its temperature unit, colour and alignment from the same controls as the other
  // models.
  c.model4.temperatureUnitItem = Comb_TemperatureMode->currentIndex();
  c.model4.temperatureColourItem = Comb_Temperature->currentIndex();
  c.model4.clockAlignment = AlignmentOf(RadbtnAlign1, RadbtnAlign2, RadbtnAlign3);
  c.model4.temperatureAlignment = c.temperature.alignment;
  return c;
}

// UpdateTimeTemperatureBand runs before the null strip check, so the files are rewritten even when
// nothing is drawn.
void ClockBand::Refresh(const TScreenRecord& rec, int screenIndex, QLabel* strip) {
  const bool unitShown = TemperatureUnitShown(rec.Model());
  Lbl_Temper->setVisible(unitShown);
  Comb_TemperatureMode->setVisible(unitShown);
  const BandRefresh r = UpdateTimeTemperatureBand(folder_, rec, screenIndex, Read(), clock_->LocalNow());
  // An unset value leaves the colour controls as they are. A hidden colour list is reset to item
  // 0, so Read sends the first colour.
  if (r.clockColourShown) {
    Lbl_TimeColor->setVisible(*r.clockColourShown);
    Comb_TimerColor->setVisible(*r.clockColourShown);
    if (!*r.clockColourShown) Select(Comb_TimerColor, 0);
  }
  GrpBx_Temperature->setEnabled(r.temperatureGroupEnabled);
  if (!strip) return;
  const QImage band = RenderBandRuns(r.runs, r.width);
  // The strip keeps its own size; the band's top-left part shows, unscaled.
  const QSize size = strip->size().isEmpty() ? band.size() : strip->size();
  QImage shown(size, QImage::Format_RGB32);
  shown.fill(Qt::black);
  // Only the overlap is copied. A 64×16 strip shows columns 0 to 63 of a 128×16 band, and a
  // 32-wide band leaves columns 32 to 63 black.
  for (int y = 0; y < std::min(size.height(), band.height()); ++y)
    for (int x = 0; x < std::min(size.width(), band.width()); ++x) shown.setPixel(x, y, band.pixel(x, y));
  strip->setPixmap(QPixmap::fromImage(shown));
  // What the strip shows is readable as text too.
  QStringList texts;
  // Each run's text is trimmed and the texts are joined by single spaces.
  for (const BandRun& run : r.runs) texts << FromUtf8(run.text).trimmed();
  strip->setAccessibleName(texts.join(QLatin1Char(' ')));
}

// An unset count leaves the list alone, and so does a list that already has that many items, which
// keeps its selection.
void ClockBand::ApplyColourItems(QComboBox* list, const QStringList& full, int colourMode) {
  const auto count = ColourItemsOffered(colourMode);
  if (!count || list->count() == *count) return;
  const QSignalBlocker block(list);
  const int current = list->currentIndex();
  list->clear();
  list->addItems(full.mid(0, *count));
  // The selection survives when it still fits. For example, with two colours offered, item 1 stays
  // and item 2 becomes 0.
  list->setCurrentIndex(current >= 0 && current < *count ? current : 0);
}

bool ClockBand::LoadSettings(const TScreenRecord& rec, int screenIndex) {
  const int n = ScreenNumber(screenIndex);
  // The outer optional is empty when the file exists but reading threw IoError; the inner one is
  // empty when the file is absent.
  auto read = [this](const std::string& name) -> std::optional<std::optional<Bytes>> {
    try {
      return folder_.ReadIfExists(name);
    } catch (const IoError&) {
      return std::nullopt;  // there but unreadable
    }
  };
  const int colourMode = rec.ColourMode();
  if (rec.Model() == 4) {
    const auto file = read(WorkFiles::SetTime(n));
    // For model 4, an unreadable file and an absent one reach the reader the same way, and no
    // warning is shown.
    const Model4SettingsRead s = ReadModel4Settings(file ? *file : std::nullopt, 3, 3);
    // An empty file ends the load before any control changes.
    if (s.file == SettingsFile::Empty) return false;
    for (QComboBox* c : {Comb_YearColor, Comb_WeekColor, Comb_TimeColor})
      ApplyColourItems(c, kRedGreenYellow, colourMode);
    ApplyColourItems(Comb_Temperature, kRedYellowGreen, colourMode);
    const std::tuple<const ClockPartChoice*, QCheckBox*, QComboBox*, QComboBox*> parts[] = {
        {&s.date, Chk_Year, Comb_Year, Comb_YearColor},
        {&s.week, Chk_Week, Comb_Week, Comb_WeekColor},
        {&s.time, Chk_Time, Comb_Time, Comb_TimeColor}};
    for (const auto& [part, box, format, colour] : parts) {
      {
        // The box is set with its signals blocked, so the clicked handler does not run; the lists
        // are therefore enabled by hand below.
        const QSignalBlocker block(box);
        box->setChecked(part->on);
      }
      format->setEnabled(part->on);
      colour->setEnabled(part->on);
      // A part that is off keeps the format and colour it showed before.
      if (!part->on) continue;
      Select(format, part->formatItem);
      Select(colour, part->colourItem);
    }
    if (s.temperatureUnitItem) Select(Comb_TemperatureMode, *s.temperatureUnitItem);
    if (s.temperatureColourItem) Select(Comb_Temperature, *s.temperatureColourItem);
    if (s.clockAlignment) CheckAlignment(*s.clockAlignment, RadbtnAlign1, RadbtnAlign2, RadbtnAlign3);
    if (s.temperatureAlignment)
      CheckAlignment(*s.temperatureAlignment, Rad_TempLeft, Rad_TempCenter, Rad_TempRight);
    return true;
  }

  const auto clockFile = read(WorkFiles::SetTime(n));
  // An unreadable clock file is marked Unreadable here. An absent one goes to ReadClockSettings,
  // which decides its state.
  const ClockSettingsRead c = clockFile ? ReadClockSettings(rec, *clockFile, Comb_DateTime->count(), 3)
                                        : ClockSettingsRead{SettingsFile::Unreadable, {}};
  // Returns before the temperature file is read, so the temperature controls keep their previous
  // values.
  if (c.file == SettingsFile::Empty) return false;
  if (c.file == SettingsFile::Unreadable) {
    prompter_.Warn("提示", "找不到时间设置相关文件！ ");
  } else {
    ApplyColourItems(Comb_TimerColor, kRedYellowGreen, colourMode);
    // The stored colour is checked against the list after it has been cut to the offered count.
    Select(Comb_TimerColor, c.choice.colourItem < Comb_TimerColor->count() ? c.choice.colourItem : 0);
    if (c.choice.formatItem) Select(Comb_DateTime, *c.choice.formatItem);
    if (c.choice.alignment)
      CheckAlignment(*c.choice.alignment, RadioBtn_Left, RadioBtn_Center, RadioBtn_Right);
  }

  const auto temperatureFile = read(WorkFiles::Temperature(n));
  const TemperatureSettingsRead t = temperatureFile ? ReadTemperatureSettings(rec, *temperatureFile, 3)
                                                    : TemperatureSettingsRead{SettingsFile::Unreadable, {}};
  // At this point the clock controls are already filled; false only means no refresh follows.
  if (t.file == SettingsFile::Empty) return false;
  if (t.file == SettingsFile::Unreadable) {
    prompter_.Warn("提示", "找不到温度设置相关文件！ ");
  } else {
    ApplyColourItems(Comb_Temperature, kRedYellowGreen, colourMode);
    Select(Comb_Temperature, t.choice.colourItem);
    if (t.choice.unitItem) Select(Comb_TemperatureMode, *t.choice.unitItem);
    if (t.choice.alignment) CheckAlignment(*t.choice.alignment, Rad_TempLeft, Rad_TempCenter, Rad_TempRight);
  }
  return true;
}
