#pragma once
// TIPEdit: a dotted IPv4 address in four one-octet fields side by side, with
// a dot painted in each gap. Shared by both programs (the screen-parameter
// dialog and Nodesmith).
//
// A field checks its text after every change: a value outside 0..255 raises
// OnError with the field's index and is replaced by 255; an accepted value
// that differs from the stored one raises OnChange. Typing the third digit
// moves on to the next field; a program-made change never moves the focus.
#include <QFrame>
#include <QString>
#include <array>

#include "platform/ip_text.h"

class TIPFieldEdit;

class TIPEdit : public QFrame {
  Q_OBJECT
 public:
  explicit TIPEdit(QWidget* parent = nullptr);

  // "a.b.c.d" of the stored values; "255" alone when a field is in error
  // (only while OnError runs).
  QString IPString() const;
  // Takes a whole address (see ParseIPString); a malformed one changes no
  // field. Raises no OnChange, and leaves a field that already shows its
  // octet (the one the user is typing in among them) with its text and caret.
  void SetIPString(const QString& text);
  IPOctets Octets() const;
  bool Error() const;
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);

  // The accessible name of the control and of its fields ("<caption> 1"..).
  void SetCaption(const QString& caption);

  TIPFieldEdit* Field(int index) const { return fields_[static_cast<std::size_t>(index)]; }
  void FocusNextField(bool selectAll);
  void FocusPrevField(bool selectAll);

  // The placement of the fields: width S = 3 × font points, gap G = S div 9
  // + 1, first field at X0 = (width − 4S − 3G − 4) div 2.
  struct Layout {
    int fieldWidth, gap, left, top;
  };
  Layout FieldLayout() const;

 signals:
  void OnChange();
  void OnError(int field);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  friend class TIPFieldEdit;
  void ArrangeFields();
  int FocusedField() const;

  std::array<TIPFieldEdit*, 4> fields_{};
};
