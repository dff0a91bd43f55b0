#pragma once
// The eight time-area slots of the main window and their labels on the sign
// panel: adding an area, rebuilding the labels from SignTime<N> and dragging
// a label to a new place. Every change rewrites SignTime<N> whole; the
// records, captions and geometry come from editor/time_areas.h.
#include <QObject>
#include <QPoint>
#include <array>
#include <string>

#include "editor/time_areas.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class ScreenWorkArea;
class TTimeLabel;

// Where the glyph font of the time areas is chosen: the tool window of the
// visit. The labels are drawn in it and SignTime<N> names it; a load hands
// the stored one over.
class GlyphFontHolder {
 public:
  virtual ~GlyphFontHolder() = default;
  virtual SignTimeFont GlyphFont() const = 0;
  virtual void ShowGlyphFont(const SignTimeFont& font) = 0;
};

class TimeAreaLabels : public QObject {
  Q_OBJECT
 public:
  TimeAreaLabels(ScreenWorkArea* workArea, Clock& clock, const WorkFolder& folder, Prompter& prompter,
                 QObject* parent = nullptr);
  void SetClock(Clock& clock) { clock_ = &clock; }

  // Fills slot request.areaIndex (the tool window has chosen a free one and
  // cleared it) with a new area and its label, and rewrites SignTime<N>.
  // `clockCaption` captions a clock area; a count-time area's caption is its
  // count. False, with nothing changed, for a slot outside 1..8; false after
  // the warning when the file could not be written.
  bool AddTimeArea(const TimeAreaRequest& request, const std::string& clockCaptionUtf8);
  // Rebuilds the slots and labels of screen N from SignTime<N>; a missing or
  // damaged file leaves them empty.
  void LoadSignTime(int screenNumber);
  // The labels go when another page is shown; the slots stay.
  void FreeLabels();
  // The time page was removed: slots and labels go.
  void Clear();
  // Every label black, the one of `slot` white.
  void SelectTimeLabel(int slot);

  // --- The tool window's edits of one slot ---
  // The record to change in place; Rewrite() stores the change.
  TTimeAreaRecord& Area(int slot) { return slots_[slot]; }
  void SetCurrentTimeArea(int slot) { current_ = slot; }
  // Frees the label, zeroes the record and rewrites SignTime<N>.
  void RemoveArea(int slot);
  // A new caption for the label of `slot`, sized by the glyph font; the
  // label follows the record's place and colour.
  void Relabel(int slot, const std::string& captionUtf8);
  // Every label in the glyph font, resized; no file is written.
  void ApplyFont();
  // SignTime<N> from the slots and the glyph font; false after the warning.
  bool Rewrite() { return Write(); }
  int ScreenNumber() const { return screenNumber_; }
  LocalDateTime Now() const { return clock_->LocalNow(); }

 signals:
  // A label was clicked with the left button, or dropped after a drag: the
  // tool window shows it.
  void areaSelected(int slot);
  // The label of `slot` changed its size (caption or font): its limits moved.
  void labelResized(int slot);

 public:
  const TimeAreaSlots& Slots() const { return slots_; }
  TTimeLabel* Label(int slot) const { return TimeAreaSlots::IsSlot(slot) ? labels_[Pos(slot)] : nullptr; }
  int CurrentTimeArea() const { return current_; }
  int TimeAreaCount() const { return slots_.UsedCount(); }
  // The range of the position editors for the label of `slot` on the page
  // image (all 0 when the slot has no label).
  TimeAreaLimits LimitsOf(int slot) const;

  // The tool window of this visit, or none; it goes before the window does.
  // A window that goes leaves its choice behind for the labels still shown,
  // so a later drag writes the font the user chose.
  void SetFontHolder(GlyphFontHolder* holder) {
    if (fontHolder_ && !holder) loadedFont_ = fontHolder_->GlyphFont();
    fontHolder_ = holder;
  }
  GlyphFontHolder* FontHolder() const { return fontHolder_; }
  // The glyph font (name in GBK): the tool window's choice, else what the
  // last load found, else the defaults.
  SignTimeFont Font() const { return fontHolder_ ? fontHolder_->GlyphFont() : loadedFont_; }

 private:
  static std::size_t Pos(int slot) { return static_cast<std::size_t>(slot - 1); }
  TTimeLabel* MakeLabel(int slot, const std::string& captionUtf8);
  // Caption, font and size of a label; `labelResized` when the size changed.
  void Fit(int slot, TTimeLabel* label, const std::string& captionUtf8, bool announce);
  void Paint(TTimeLabel* label, bool selected) const;
  bool Write();
  void Pressed(TTimeLabel* label, Qt::MouseButton button, QPoint pos);
  void Moved(TTimeLabel* label, QPoint pos);
  void Released(TTimeLabel* label, Qt::MouseButton button);
  int SlotOf(const TTimeLabel* label) const;

  ScreenWorkArea* workArea_;
  Clock* clock_;
  TimeAreaSlots slots_;
  std::array<TTimeLabel*, kTimeAreaSlotCount> labels_{};
  int current_ = 1;
  int screenNumber_ = 0;
  bool dragging_ = false;
  QPoint dragOrigin_;
  GlyphFontHolder* fontHolder_ = nullptr;
  SignTimeFont loadedFont_;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
