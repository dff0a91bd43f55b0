#pragma once
// The password prompt in front of the screen-parameter dialog: that dialog
// changes every screen's hardware settings and deletes area files, so only
// the right password opens it.
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class WorkFolder;
class Prompter;

inline constexpr char kWrongPassword[] = "输入密码错误！ ";

class TPasswordDlg : public QDialog {
  Q_OBJECT
 public:
  // `openSettings` runs the settings dialog modally, owned by the prompt.
  TPasswordDlg(QWidget* owner, const WorkFolder& folder, Prompter& prompter,
               std::function<void(QWidget* owner)> openSettings);

  QLabel* Label1;
  QLineEdit* Password;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 public slots:
  void OKBtnClick();

 private:
  const WorkFolder& folder_;
  Prompter& prompter_;
  std::function<void(QWidget*)> openSettings_;
};
