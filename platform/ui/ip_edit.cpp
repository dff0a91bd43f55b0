/*
 * Builds four TIPFieldEdit children and paints three dots in the gaps between them. FieldLayout
 * derives the placement from the font's point size, and both ArrangeFields and paintEvent use it,
 * so fields and dots stay aligned; resizes and font changes rerun both. The address is read and
 * written by combining the fields' stored values, and the fields call back into FocusNextField and
 * FocusPrevField to move between octets.
 */
#include "platform/ui/ip_edit.h"

#include <QEvent>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "platform/ui/ip_field_edit.h"

TIPEdit::TIPEdit(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setCursor(Qt::IBeamCursor);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  for (int k = 0; k < 4; ++k) {
    // The index k is the field's octet position; it is the number OnError reports and part of the
    // field's accessible name.
    fields_[static_cast<std::size_t>(k)] = new TIPFieldEdit(this, k);
    fields_[static_cast<std::size_t>(k)]->setCursor(Qt::IBeamCursor);
  }
  QFont f = font();
  f.setPointSize(9);
  f.setBold(true);
  setFont(f);
  resize(125, 21);
  setMinimumSize(125, 21);
  ArrangeFields();
}

TIPEdit::Layout TIPEdit::FieldLayout() const {
  // A font sized in pixels reports a point size of -1, in which case the layout falls back to 9
  // points.
  const int points = std::abs(font().pointSize() > 0 ? font().pointSize() : 9);
  // The font's height in pixels, as the 96-dpi metrics the layout was made
  // for give it (12 for 9 points).
  const int pixels = (points * 96 + 36) / 72;
  Layout l;
  // With 9 points and the minimum 125 × 21: fieldWidth 27, gap 4, left (125 − 108 − 12 − 4) / 2 =
  // 0, and top (21 − 12 − 6) / 2 + 1 = 2.
  l.fieldWidth = 3 * points;
  l.gap = l.fieldWidth / 9 + 1;
  l.left = (width() - 4 * l.fieldWidth - 3 * l.gap - 4) / 2;
  l.top = (height() - pixels - 6) / 2 + 1;
  return l;
}

void TIPEdit::ArrangeFields() {
  const Layout l = FieldLayout();
  for (int k = 0; k < 4; ++k)
    fields_[static_cast<std::size_t>(k)]->setGeometry(l.left + k * (l.fieldWidth + l.gap), l.top,
                                                      l.fieldWidth, height() - 2);
}

void TIPEdit::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  update();
  ArrangeFields();
}

void TIPEdit::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    update();
    ArrangeFields();
  }
}

void TIPEdit::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const Layout l = FieldLayout();
  QPainter p(this);
  QFont dots = font();
  dots.setPointSize(18);
  dots.setBold(true);
  p.setFont(dots);
  p.setPen(palette().color(QPalette::Text));
  const int inner = contentsRect().left();
  // Each dot sits at the right edge of field k, inside the following gap; at 9 points the first
  // dot is at inner + 27.
  const int y = l.top + l.fieldWidth / 3 - 18;
  const int ascent = QFontMetrics(dots).ascent();
  for (int k = 0; k < 3; ++k)
    p.drawText(inner + l.left + l.fieldWidth + k * (l.fieldWidth + l.gap), y + ascent, QStringLiteral("."));
}

void TIPEdit::mousePressEvent(QMouseEvent* event) {
  QFrame::mousePressEvent(event);
  // A click on the frame or in a gap lands on no field; it then focuses the first field, unless
  // some field already has the focus.
  if (FocusedField() < 0) fields_[0]->setFocus(Qt::MouseFocusReason);
}

QString TIPEdit::IPString() const {
  QString s;
  for (int k = 0; k < 4; ++k) {
    const TIPFieldEdit* f = fields_[static_cast<std::size_t>(k)];
    // The first field in error makes the whole result "255".
    if (f->HasError()) return QStringLiteral("255");
    s += QString::number(f->Value());
    if (k < 3) s += QLatin1Char('.');
  }
  return s;
}

void TIPEdit::SetIPString(const QString& text) {
  // A malformed text yields no octets and changes nothing. Otherwise each field goes through
  // AssignValue, which skips fields already showing their value.
  const auto octets = ParseIPString(text.toStdString());
  if (!octets) return;
  for (int k = 0; k < 4; ++k)
    fields_[static_cast<std::size_t>(k)]->AssignValue((*octets)[static_cast<std::size_t>(k)]);
}

IPOctets TIPEdit::Octets() const {
  IPOctets o{};
  for (int k = 0; k < 4; ++k) o[static_cast<std::size_t>(k)] = fields_[static_cast<std::size_t>(k)]->Value();
  return o;
}

bool TIPEdit::Error() const {
  for (const TIPFieldEdit* f : fields_)
    if (f->HasError()) return true;
  return false;
}

bool TIPEdit::ReadOnly() const {
  // SetReadOnly sets all four fields alike, so the first field stands for the whole control.
  return fields_[0]->isReadOnly();
}

void TIPEdit::SetReadOnly(bool readOnly) {
  for (TIPFieldEdit* f : fields_) f->setReadOnly(readOnly);
}

int TIPEdit::FocusedField() const {
  for (int k = 0; k < 4; ++k)
    if (fields_[static_cast<std::size_t>(k)]->hasFocus()) return k;
  return -1;
}

void TIPEdit::FocusNextField(bool selectAll) {
  const int k = FocusedField();
  // Only fields 0 to 2 have a next field. selectAll is true after a third digit or a ".", and
  // false for the Right arrow, which puts the caret at the start instead.
  if (k < 0 || k > 2) return;
  TIPFieldEdit* next = fields_[static_cast<std::size_t>(k + 1)];
  if (selectAll)
    next->selectAll();
  else
    next->setCursorPosition(0);
  next->setFocus(Qt::OtherFocusReason);
}

void TIPEdit::FocusPrevField(bool selectAll) {
  const int k = FocusedField();
  if (k < 1) return;
  TIPFieldEdit* prev = fields_[static_cast<std::size_t>(k - 1)];
  if (selectAll)
    prev->selectAll();
  else
    prev->setCursorPosition(std::min<int>(3, static_cast<int>(prev->text().size())));
  prev->setFocus(Qt::OtherFocusReason);
}

void TIPEdit::SetCaption(const QString& caption) {
  setAccessibleName(caption);
  // The caption "IP" names the fields "IP 1" to "IP 4".
  for (int k = 0; k < 4; ++k)
    fields_[static_cast<std::size_t>(k)]->setAccessibleName(caption + QLatin1Char(' ') +
                                                            QString::number(k + 1));
}
