#pragma once
// The program's About box, opened by the hot key: the logo, the program's
// name and version, and the web address, which opens in the browser.
#include <QDialog>

#include "platform/ui/paint_program.h"

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // How the address is opened (tests count the calls here).
  void SetRunner(DetachedRunner runner) { runner_ = std::move(runner); }
  void CommentsClick();

  static const QString kWebAddress;

  QFrame* Panel1;
  QLabel *ProgramIcon, *Label2, *Label1, *Version;
  QPushButton *Comments, *OKButton;

 private:
  DetachedRunner runner_ = StartDetachedWithArguments;
};
