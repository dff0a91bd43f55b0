#pragma once
// The FPGA program download "下载FPGA程序": lists the images of the program
// folder's "FPGA" folder, and sends the checked ones joined in one frame to
// every card on the current screen's serial line (settings/fpga_image.h).
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "link/area_senders.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;
class WorkFolder;

class TFrm_FPGA : public QDialog {
  Q_OBJECT
 public:
  // `sendContext` gives the main window's link; without it "下载" stays off.
  TFrm_FPGA(QWidget* owner, int screenIndex, const WorkFolder& folder, Prompter& prompter,
            std::function<SendContext()> sendContext);

  // --- Controls, by their names ---
  QListWidget* Chklst_FPGA;
  QLabel* Label1;
  QSpinBox* Spt_FPGAAddress;
  // The spin button beside the write position: up, then down.
  QToolButton *SpinButton1Up, *SpinButton1Down;
  QPushButton* Btn_SendFPGA;

  // The checked image names in list order.
  std::vector<std::string> CheckedImages() const;

 public slots:
  void ListFpgaFiles();
  void Chklst_FPGAClick();
  void SpinButton1UpClick();
  void SpinButton1DownClick();
  void Btn_SendFPGAClick();

 private:
  int screenIndex_;
  const WorkFolder& folder_;
  Prompter& prompter_;
  std::function<SendContext()> sendContext_;
};
