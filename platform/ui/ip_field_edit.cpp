#include "platform/ui/ip_field_edit.h"

#include <QKeyEvent>

#include "platform/ip_text.h"
#include "platform/ui/ip_edit.h"

TIPFieldEdit::TIPFieldEdit(TIPEdit* owner, int index) : QLineEdit(owner), owner_(owner), index_(index) {
  setText("0");
  setMaxLength(3);
  setAlignment(Qt::AlignCenter);
  setFrame(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  connect(this, &QLineEdit::textChanged, this, [this] { ValidateText(); });
}

void TIPFieldEdit::SetValue(std::uint8_t value) {
  FValue = value;
  const bool typing = std::exchange(typing_, false);
  setText(QString::number(value));
  typing_ = typing;
}

void TIPFieldEdit::AssignValue(std::uint8_t value) {
  const QString t = text();
  const bool shown = t.isEmpty() ? hasFocus() : IntegerOctet(t.toStdString()) == std::optional<int>(value);
  if (value == FValue && shown) return;
  SetValue(value);
}

void TIPFieldEdit::ValidateText() {
  const QString t = text();
  // An erased field holds its last value until something is typed.
  if (t.isEmpty()) return;
  const auto v = IntegerOctet(t.toStdString());
  if (!v || *v < FMin || *v > FMax) {
    FError = true;
    emit owner_->OnError(index_);
    // The replacement is a change of its own and is checked at once; it is
    // the program's, so it never moves the focus.
    const bool typing = std::exchange(typing_, false);
    setText("255");
    typing_ = typing;
    return;
  }
  FError = false;
  if (*v != FValue) {
    FValue = static_cast<std::uint8_t>(*v);
    emit owner_->OnChange();
  }
  if (typing_ && t.size() == 3 && CaretColumn() == 3) owner_->FocusNextField(true);
}

void TIPFieldEdit::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  switch (event->key()) {
    case Qt::Key_Right:
      if (CaretColumn() >= text().size()) {
        deselect();
        owner_->FocusNextField(false);
        return;  // handled, also with no field to move to
      }
      QLineEdit::keyPressEvent(event);
      return;
    case Qt::Key_Left:
      if (CaretColumn() == 0) {
        deselect();
        owner_->FocusPrevField(false);
        return;
      }
      QLineEdit::keyPressEvent(event);
      return;
    case Qt::Key_Delete:
      // The character after the caret goes, as in any edit; its key carries
      // a control character that the filter below would swallow.
      QLineEdit::keyPressEvent(event);
      return;
    case Qt::Key_Backspace:
      if (CaretColumn() == 0 && !hasSelectedText()) {
        owner_->FocusPrevField(false);
        return;
      }
      QLineEdit::keyPressEvent(event);
      return;
    default: break;
  }
  if (typed.isEmpty() || !plain || !typed.at(0).isPrint()) {
    // Keys without a character (Home, Delete, Tab, ...) keep their usual
    // meaning; control characters (a paste by Ctrl+V among them) go nowhere.
    if (typed.isEmpty()) QLineEdit::keyPressEvent(event);
    return;
  }
  const QChar c = typed.at(0);
  if (c == QLatin1Char('.')) {
    if (!hasSelectedText() && !text().isEmpty()) owner_->FocusNextField(true);
    return;
  }
  if (c < QLatin1Char('0') || c > QLatin1Char('9')) return;
  typing_ = true;
  QLineEdit::keyPressEvent(event);
  typing_ = false;
}

void TIPFieldEdit::focusOutEvent(QFocusEvent* event) {
  // A field left empty shows the value it still holds, so the address on
  // screen is the address the control gives.
  if (text().isEmpty()) SetValue(FValue);
  QLineEdit::focusOutEvent(event);
}
