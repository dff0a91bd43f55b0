/*
 * Keeps the slot records and one TTimeLabel per used slot in step on the sign panel. Adding,
 * loading, relabelling and dropping all go through MakeLabel, Fit and Paint, and each stored
 * change ends in Write, which rewrites the whole SignTime<N> file with the glyph font. Slot
 * numbers run 1..kTimeAreaSlotCount, and labels_ is indexed from 0 through Pos. A drag runs
 * Pressed, Moved and Released in turn, and these share dragging_ and dragOrigin_.
 */
#include "editor/ui/time_area_labels.h"

#include <QFont>
#include <QPalette>

#include "editor/time_tool.h"
#include "editor/ui/page_canvas_widget.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/time_label.h"
#include "editor/work_files.h"
#include "platform/gbk.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"

namespace {

// Codes 2 and 3 give green and yellow; every other code, unknown ones included, gives red.
QColor AreaColour(std::int32_t code) {
  return code == 2 ? QColor(0x00FF00) : code == 3 ? QColor(0xFFFF00) : QColor(0xFF0000);
}

// Where the page image lies on the sign panel: the frame of every drag and
// of the position limits.
QRect ImageRect(const ScreenWorkArea* w) {
  const QWidget* image = w->ScreenImage();
  return image ? image->geometry() : QRect();
}

// The font of a screen whose SignTime file gives none, at size 12, with its name in GBK as
// SignTimeFont names are.
SignTimeFont DefaultGlyphFont() {
  return SignTimeFont{Utf8ToGbk("宋体"), 12};
}

}  // namespace

TimeAreaLabels::TimeAreaLabels(ScreenWorkArea* workArea, Clock& clock, const WorkFolder& folder,
                               Prompter& prompter, QObject* parent)
    : QObject(parent),
      workArea_(workArea),
      clock_(&clock),
      loadedFont_(DefaultGlyphFont()),
      folder_(folder),
      prompter_(prompter) {}

// Returns 0 when the label belongs to no slot; Pressed, Moved and Released treat 0 as no slot.
int TimeAreaLabels::SlotOf(const TTimeLabel* label) const {
  for (int slot = 1; slot <= kTimeAreaSlotCount; ++slot)
    if (labels_[Pos(slot)] == label) return slot;
  return 0;
}

void TimeAreaLabels::Paint(TTimeLabel* label, bool selected) const {
  const TTimeAreaRecord& r = slots_[SlotOf(label)];
  QPalette pal = label->palette();
  // Selection shows only in the background; the text colour always follows the record's colour
  // code.
  pal.setColor(QPalette::Window, selected ? Qt::white : Qt::black);
  pal.setColor(QPalette::WindowText, AreaColour(r.Colour()));
  label->setPalette(pal);
}

TTimeLabel* TimeAreaLabels::MakeLabel(int slot, const std::string& caption) {
  // A slot that already has a label loses it first, so a slot never holds two labels.
  delete labels_[Pos(slot)];
  auto* label = new TTimeLabel(workArea_->SignPanel());
  label->setObjectName(QStringLiteral("TimeLabel%1").arg(slot));
  label->setAutoFillBackground(true);
  labels_[Pos(slot)] = label;
  // Fitted with announce false and before the signals are connected, so a new label raises no
  // labelResized.
  Fit(slot, label, caption, false);
  connect(label, &TTimeLabel::mousePressed, this, &TimeAreaLabels::Pressed);
  connect(label, &TTimeLabel::mouseMoved, this, &TimeAreaLabels::Moved);
  connect(label, &TTimeLabel::mouseReleased, this,
          [this](TTimeLabel* l, Qt::MouseButton b, QPoint) { Released(l, b); });
  label->show();
  label->raise();
  return label;
}

void TimeAreaLabels::Fit(int slot, TTimeLabel* label, const std::string& caption, bool announce) {
  const SignTimeFont font = Font();
  QFont f(FromGbk(font.name));
  // A stored size of 0 or less gives a 12-point widget font.
  f.setPointSize(font.size > 0 ? font.size : 12);
  label->setFont(f);
  const TTimeAreaRecord& r = slots_[slot];
  label->setText(FromUtf8(caption));
  label->SetTimeMode(r.Mode());
  const LabelSize size = SizeTimeLabel(font.size, caption);
  // Measured before setGeometry, so the signal fires only when the caption or font changed the
  // size. The place always comes from the record.
  const bool resized = label->size() != QSize(size.width, size.height);
  label->setGeometry(TimeLabelPos(r.X()), TimeLabelPos(r.Y()), size.width, size.height);
  if (announce && resized) emit labelResized(slot);
}

TimeAreaLimits TimeAreaLabels::LimitsOf(int slot) const {
  const TTimeLabel* label = Label(slot);
  if (!label) return {};
  const QRect image = ImageRect(workArea_);
  return LimitsForLabel(image.left(), image.top(), image.width(), image.height(),
                        {label->width(), label->height()});
}

bool TimeAreaLabels::Write() {
  // Every slot goes to the writer, so one changed area rewrites the whole file.
  if (WriteSignTimeFile(folder_, screenNumber_, slots_, Font())) return true;
  // The areas on the panel are not what the card would be sent.
  prompter_.Warn("提示", "无法写入" + WorkFiles::SignTime(screenNumber_) + "！");
  return false;
}

bool TimeAreaLabels::AddTimeArea(const TimeAreaRequest& request, const std::string& clockCaption) {
  const int slot = request.areaIndex;
  if (!TimeAreaSlots::IsSlot(slot)) return false;
  screenNumber_ = request.screenNumber;
  const NewTimeArea a = MakeTimeArea(request, clock_->LocalNow());
  slots_[slot] = a.record;
  current_ = slot;
  // A count-time area is captioned with the count MakeTimeArea computed from the clock's local
  // time; a clock area uses the given caption.
  TTimeLabel* label = MakeLabel(slot, request.countTime ? a.caption : clockCaption);
  // Only the new label is painted white; every other existing label goes black.
  for (TTimeLabel* l : labels_)
    if (l) Paint(l, l == label);
  return Write();
}

void TimeAreaLabels::FreeLabels() {
  for (TTimeLabel*& l : labels_) {
    delete l;
    l = nullptr;
  }
  // A drag in progress ends with its labels.
  dragging_ = false;
}

void TimeAreaLabels::Clear() {
  FreeLabels();
  slots_.Clear();
  // Slot 1 is current again, as at construction.
  current_ = 1;
}

void TimeAreaLabels::LoadSignTime(int screenNumber) {
  // Cleared first, so a load that finds no file or stops early leaves nothing of the previous
  // screen.
  Clear();
  screenNumber_ = screenNumber;
  // A screen's font is its own file's: another screen's never carries over.
  loadedFont_ = DefaultGlyphFont();
  const auto content = ::LoadSignTime(folder_, screenNumber);
  if (!content) return;
  loadedFont_ = content->font;
  // An open tool window is shown the stored font as well.
  if (fontHolder_) fontHolder_->ShowGlyphFont(content->font);
  const LocalDateTime now = clock_->LocalNow();
  // A clock shows the present moment in its style, as the tool window's
  // lists do.
  const ClockStyleLists styles = ClockStyleItems(now);
  for (int slot = 1; slot <= kTimeAreaSlotCount; ++slot) {
    const TTimeAreaRecord& r = content->areas[slot];
    if (!r.Used()) continue;
    std::string caption;
    if (r.IsCountTime()) {
      // A record whose target is no date ends the load; the slots before it stay.
      const auto target = r.Moment();
      if (!target) return;
      caption = CountTimeCaption(r.Unit(), now, *target).text;
    } else {
      caption = ClockAreaCaption(r, styles);
    }
    slots_[slot] = r;
    Paint(MakeLabel(slot, caption), false);
    // After the loop, the current slot is the highest slot that loaded.
    current_ = slot;
  }
}

void TimeAreaLabels::SelectTimeLabel(int slot) {
  for (TTimeLabel* l : labels_)
    if (l) Paint(l, l == Label(slot));
}

void TimeAreaLabels::Pressed(TTimeLabel* label, Qt::MouseButton button, QPoint pos) {
  const int slot = SlotOf(label);
  if (!slot) return;
  current_ = slot;
  // Label(0) is null, so this paints every label black. Only a left press paints the pressed label
  // white below, and a press with another button leaves none white.
  SelectTimeLabel(0);
  if (button != Qt::LeftButton) return;
  dragging_ = true;
  Paint(label, true);
  // The press point is in the label's own coordinates. The label moves with the mouse, so this
  // origin holds for the whole drag.
  dragOrigin_ = pos;
  emit areaSelected(slot);
}

void TimeAreaLabels::RemoveArea(int slot) {
  if (!TimeAreaSlots::IsSlot(slot)) return;
  delete labels_[Pos(slot)];
  labels_[Pos(slot)] = nullptr;
  slots_[slot] = {};
  // The highest slot that still has a label is the one shown next.
  for (int s = 1; s <= kTimeAreaSlotCount; ++s)
    if (labels_[Pos(s)]) current_ = s;
  // A failed write warns, but the label and record are already gone.
  Write();
}

void TimeAreaLabels::Relabel(int slot, const std::string& caption) {
  TTimeLabel* label = Label(slot);
  if (!label) return;
  // Painting first keeps the current slot white through a caption change.
  Paint(label, slot == current_);
  // Announced, because the limits of the position editors depend on the label's size.
  Fit(slot, label, caption, true);
}

void TimeAreaLabels::ApplyFont() {
  for (int slot = 1; slot <= kTimeAreaSlotCount; ++slot) {
    TTimeLabel* label = Label(slot);
    if (!label) continue;
    // The label's own text serves as the caption, so only the font and size change.
    Relabel(slot, ToUtf8(label->text()));
  }
}

void TimeAreaLabels::Moved(TTimeLabel* label, QPoint pos) {
  if (!dragging_ || !SlotOf(label)) return;
  const QRect image = ImageRect(workArea_);
  const LabelSize size{label->width(), label->height()};
  // The offset from the press point, the label's size and the image rectangle go to DragTimeLabel,
  // which gives the new place.
  const LabelPlace p =
      DragTimeLabel({label->x(), label->y()}, size, pos.x() - dragOrigin_.x(), pos.y() - dragOrigin_.y(),
                    image.left(), image.top(), image.width(), image.height());
  label->move(p.left, p.top);
}

void TimeAreaLabels::Released(TTimeLabel* label, Qt::MouseButton button) {
  const int slot = SlotOf(label);
  // A release of another button, or from a label no slot owns, leaves dragging_ as it was.
  if (button != Qt::LeftButton || !slot) return;
  dragging_ = false;
  const TimeAreaLimits lim = LimitsOf(slot);
  // The stored place is the editors' value after their limits, and the label
  // shows that place.
  const auto [x, y] = HeldToLimits(TimeAreaPos(SnapLabelLeft(label->x())), TimeAreaPos(label->y()), lim);
  label->move(TimeLabelPos(x), TimeLabelPos(y));
  TTimeAreaRecord& r = slots_[slot];
  // Written only when the stored place changed; a click without a move writes nothing.
  if (r.X() != x || r.Y() != y) {
    r.SetX(x);
    r.SetY(y);
    Write();
  }
  // The editors show where it went.
  emit areaSelected(slot);
}
