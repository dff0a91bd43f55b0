#pragma once
// The table properties dialog ("表格属性"): rows, columns, the four page
// margins and the grid line colour of the editor's table. It reads its
// numbers into a plain record and checks it before anything is applied; a
// refused record applies nothing and keeps the dialog open.
//
// A new table is shown with the dialog's starting values (red lines, margins
// of 1 kept from one showing to the next). A table opened from a file, or
// one this dialog has set, is shown with its own line colour and margins,
// and OK with nothing changed then leaves it as it is.
#include <QDialog>
#include <array>
#include <cstdint>

#include "platform/prompter.h"
#include "platform/work_folder.h"
#include "tools/table_edit.h"

class QLineEdit;
class QPushButton;
class QToolButton;
class TColorComboBox;
class TFrm_CellEdit;

class TFrmPara : public QDialog {
  Q_OBJECT
 public:
  TFrmPara(TFrm_CellEdit* editor, Prompter& prompter);

  void FormShow();
  void Button1Click();
  // An arrow of edit `edit`: +1, or −1 when above 0.
  static void Step(QLineEdit* edit, int step);

  QLineEdit *Edit2, *Edit4, *Edit3, *Edit5, *Edit6, *Edit7;
  TColorComboBox* ColorComboBox1;
  QPushButton *Button1, *Button2;
  // Arrows: up and down of SpinBtn_LineSpac (Edit2), SpinButton1 (Edit4),
  // SpinButton2 … SpinButton5 (Edit3, Edit5, Edit6, Edit7).
  std::array<QToolButton*, 6> UpArrows{}, DownArrows{};

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // What the dialog showed, as OK reads it back.
  struct Shown {
    TableProps props;
    int lineColourItem = 1;
    bool own = false;  // the table's own values, not the starting ones
  };

  TFrm_CellEdit* editor_;
  Shown shown_;
  bool applied_ = false;

  Prompter& prompter_;
};
