/*
 * Shows the image files that ListFpgaImages finds in the work folder as a checkable list, with a
 * write-position box stepped by two arrow buttons, and sends the checked images for screenIndex_
 * when the user presses the send button. The constructor builds and wires the controls and fills
 * the list last. ListFpgaFiles refills the list under a signal blocker, so loading never runs
 * Chklst_FPGAClick. Any change to a row recomputes, from all rows, whether the position controls
 * are enabled. Btn_SendFPGAClick asks sendContext_ for a link only at click time, and does so
 * inside GuardCommand with prompter_.
 */
#include "settings/ui/tfrm_fpga.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/command_guard.h"
#include "platform/render/qt_text.h"
#include "settings/fpga_image.h"

TFrm_FPGA::TFrm_FPGA(QWidget* owner, int screenIndex, const WorkFolder& folder, Prompter& prompter,
                     std::function<SendContext()> sendContext)
    : QDialog(owner),
      screenIndex_(screenIndex),
      folder_(folder),
      prompter_(prompter),
      sendContext_(std::move(sendContext)) {
  setObjectName("TFrm_FPGA");
  setWindowTitle(FromUtf8(kFpgaCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(142, 302);

  Chklst_FPGA = new QListWidget(this);
  Chklst_FPGA->setObjectName("Chklst_FPGA");
  Chklst_FPGA->setAccessibleName(FromUtf8("FPGA程序"));
  Label1 = new QLabel(FromUtf8("写入位置"), this);
  Label1->setObjectName("Label1");
  Spt_FPGAAddress = new QSpinBox(this);
  Spt_FPGAAddress->setObjectName("Spt_FPGAAddress");
  // The box takes its accessible name from the label's text, so a screen reader announces the same
  // words the label shows.
  Spt_FPGAAddress->setAccessibleName(Label1->text());
  Spt_FPGAAddress->setRange(0, kFpgaWritePositionMax);
  // The spin button beside it steps the value; the box's own arrows would be a second pair.
  Spt_FPGAAddress->setButtonSymbols(QAbstractSpinBox::NoButtons);
  Label1->setBuddy(Spt_FPGAAddress);
  SpinButton1Up = new QToolButton(this);
  SpinButton1Up->setObjectName("SpinButton1Up");
  SpinButton1Up->setArrowType(Qt::UpArrow);
  SpinButton1Up->setAccessibleName(Label1->text() + FromUtf8("加一"));
  SpinButton1Down = new QToolButton(this);
  SpinButton1Down->setObjectName("SpinButton1Down");
  SpinButton1Down->setArrowType(Qt::DownArrow);
  SpinButton1Down->setAccessibleName(Label1->text() + FromUtf8("减一"));
  Btn_SendFPGA = new QPushButton(FromUtf8("下载"), this);
  Btn_SendFPGA->setObjectName("Btn_SendFPGA");
  Btn_SendFPGA->setAccessibleName(Btn_SendFPGA->text());
  // The button works only when a context callback was given. Btn_SendFPGAClick checks the same
  // condition again, because it is a public slot and can be called directly.
  Btn_SendFPGA->setEnabled(static_cast<bool>(sendContext_));

  auto* grid = new QGridLayout(this);
  grid->addWidget(Chklst_FPGA, 0, 0, 1, 3);
  grid->addWidget(Label1, 1, 0);
  grid->addWidget(Spt_FPGAAddress, 1, 1);
  auto* spin = new QVBoxLayout;
  spin->setSpacing(0);
  spin->addWidget(SpinButton1Up);
  spin->addWidget(SpinButton1Down);
  grid->addLayout(spin, 1, 2);
  grid->addWidget(Btn_SendFPGA, 2, 0, 1, 3);

  // itemChanged fires for any change to a row, including a check the user toggles. The slot reads
  // every row afresh, so it does not matter which row changed.
  connect(Chklst_FPGA, &QListWidget::itemChanged, this, &TFrm_FPGA::Chklst_FPGAClick);
  connect(SpinButton1Up, &QToolButton::clicked, this, &TFrm_FPGA::SpinButton1UpClick);
  connect(SpinButton1Down, &QToolButton::clicked, this, &TFrm_FPGA::SpinButton1DownClick);
  connect(Btn_SendFPGA, &QPushButton::clicked, this, &TFrm_FPGA::Btn_SendFPGAClick);

  // The list is filled last, after the connection above exists. The blocker inside ListFpgaFiles
  // keeps this first fill from reaching Chklst_FPGAClick.
  ListFpgaFiles();
}

void TFrm_FPGA::ListFpgaFiles() {
  const QSignalBlocker quiet(Chklst_FPGA);
  Chklst_FPGA->clear();
  for (const std::string& name : ListFpgaImages(folder_)) {
    auto* item = new QListWidgetItem(FromUtf8(name), Chklst_FPGA);
    // Each row gets a check box and starts unchecked. After any refill nothing is selected, and a
    // send would carry no names.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

// Rows are read top to bottom, so the names keep list order. Each text goes back from QString to
// UTF-8.
std::vector<std::string> TFrm_FPGA::CheckedImages() const {
  std::vector<std::string> names;
  for (int i = 0; i < Chklst_FPGA->count(); ++i)
    if (Chklst_FPGA->item(i)->checkState() == Qt::Checked)
      names.push_back(ToUtf8(Chklst_FPGA->item(i)->text()));
  return names;
}

void TFrm_FPGA::Chklst_FPGAClick() {
  // Two or more images go to the slot their count gives, not to a position.
  const bool single = CheckedImages().size() < 2;
  for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Spt_FPGAAddress),
                     static_cast<QWidget*>(SpinButton1Up), static_cast<QWidget*>(SpinButton1Down)})
    w->setEnabled(single);
}

void TFrm_FPGA::SpinButton1UpClick() {
  // The check keeps the value within 0 to kFpgaWritePositionMax, the range set on the box. At the
  // top, a click does nothing.
  if (Spt_FPGAAddress->value() < kFpgaWritePositionMax)
    Spt_FPGAAddress->setValue(Spt_FPGAAddress->value() + 1);
}

void TFrm_FPGA::SpinButton1DownClick() {
  // The value stops at 0, the bottom of the box's range.
  if (Spt_FPGAAddress->value() > 0) Spt_FPGAAddress->setValue(Spt_FPGAAddress->value() - 1);
}

void TFrm_FPGA::Btn_SendFPGAClick() {
  if (!sendContext_) return;
  GuardCommand(prompter_, [&] {
    // The context is fetched inside the guarded block at click time, so each send uses the link as
    // it stands at that moment.
    SendContext ctx = sendContext_();
    // The position box's value is passed whatever the number of checked images. It goes with the
    // names from CheckedImages, in list order.
    SendFpgaImages(ctx, folder_, screenIndex_, CheckedImages(), Spt_FPGAAddress->value());
  });
}
