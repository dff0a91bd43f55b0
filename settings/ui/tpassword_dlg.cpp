/*
 * Builds the fixed-size password prompt and checks the typed text when OK is pressed. A wrong
 * password shows a message and clears the field for another try. A right one clears the field,
 * hides the prompt, runs the settings callback with the prompt as its owner, then accepts. Cancel
 * only rejects. The check runs through GuardCommand, and when that returns false the click ends
 * there with the field left as it was.
 */
#include "settings/ui/tpassword_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"
#include "settings/password.h"

TPasswordDlg::TPasswordDlg(QWidget* owner, const WorkFolder& folder, Prompter& prompter,
                           std::function<void(QWidget*)> openSettings)
    : QDialog(owner), folder_(folder), prompter_(prompter), openSettings_(std::move(openSettings)) {
  setObjectName("PasswordDlg");
  setWindowTitle(FromUtf8("密码对话框"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  QFont f(FromUtf8("宋体"));
  f.setPixelSize(13);
  setFont(f);

  Label1 = new QLabel(FromUtf8("键入密码"), this);
  Label1->setObjectName("Label1");
  Password = new QLineEdit(this);
  Password->setObjectName("Password");
  Password->setEchoMode(QLineEdit::Password);
  Password->setStyleSheet("lineedit-password-character: 42");  // "*"
  Password->setAccessibleName(Label1->text());
  Label1->setBuddy(Password);
  OKBtn = new QPushButton(FromUtf8("确定"), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  OKBtn->setAccessibleName(OKBtn->text());
  CancelBtn = new QPushButton(FromUtf8("关闭"), this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setAccessibleName(CancelBtn->text());

  auto* grid = new QGridLayout(this);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Password, 0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  grid->addLayout(buttons, 1, 0, 1, 2);
  // Locks the dialog at the size its layout asks for, in keeping with the fixed-size window hint
  // set above.
  setFixedSize(sizeHint());
  Password->setFocus();

  connect(OKBtn, &QPushButton::clicked, this, &TPasswordDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TPasswordDlg::OKBtnClick() {
  bool right = false;
  // The typed text goes to the check only; it is never shown or logged.
  if (!GuardCommand(prompter_, [&] { right = CheckPassword(folder_, ToUtf8(Password->text())); })) return;
  if (!right) {
    prompter_.Message("提示", kWrongPassword, MsgIcon::Question, MsgButtons::Ok);
    // Clearing before refocusing means each new try starts from an empty field.
    Password->clear();
    Password->setFocus();
    return;
  }
  // Cleared before the prompt hides, so the field holds no password while the settings dialog
  // runs.
  Password->clear();
  hide();
  // With no callback given, a right password only accepts the prompt.
  if (openSettings_) openSettings_(this);
  // The prompt ends with the settings dialog; every opening asks again.
  accept();
}
