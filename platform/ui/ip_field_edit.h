#pragma once
// One octet of the IP-address edit (TIPEdit): a centred, borderless edit of
// at most three digits that keeps the last value it accepted.
#include <QLineEdit>
#include <cstdint>

class TIPEdit;

class TIPFieldEdit : public QLineEdit {
  Q_OBJECT
 public:
  TIPFieldEdit(TIPEdit* owner, int index);

  // The last accepted octet; what IPString reads, whatever the text shows.
  std::uint8_t Value() const { return FValue; }
  bool HasError() const { return FError; }
  // Program-made: the value first, then its text, so the check of the new
  // text finds nothing changed and raises no event.
  void SetValue(std::uint8_t value);
  // An address assigned to the control: a field whose text already reads as
  // the value, or that the user has emptied to type a new one, is left as it
  // is, so the caret stays where the user put it.
  void AssignValue(std::uint8_t value);
  // The caret's column: with text selected, where the selection starts (a
  // field is one line), so the arrows act from there.
  int CaretColumn() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ValidateText();

  TIPEdit* owner_;
  int index_;  // the field's tab order, 0 for octet 1
  bool FError = false;
  std::uint8_t FMin = 0, FMax = 255;
  std::uint8_t FValue = 0;
  bool typing_ = false;  // the change comes from a key the user typed
};
