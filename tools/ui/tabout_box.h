#pragma once
// The About box, opened by the hot key. Its content comes with the About box
// itself; until then it is an empty box with an OK button.
#include <QDialog>

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);
};
