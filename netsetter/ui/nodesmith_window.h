#pragma once
// Nodesmith's one window: the card's new address, gateway, mask and port,
// sent by one broadcast, and the send delay both programs share.
#include <QMainWindow>

#include "netsetter/net_param_datagram.h"
#include "platform/work_folder.h"

class Prompter;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TIPEdit;

namespace nodesmith {

// A main window, so screen readers announce it as a window (a plain widget
// is heard as a "filler"); its controls lie on the central widget.
class TFrm_Main : public QMainWindow {
  Q_OBJECT
 public:
  TFrm_Main(Prompter& prompter, WorkFolder folder, QWidget* parent = nullptr);

  // Where the datagram goes; the program keeps the card broadcast, tests aim
  // it at loopback.
  void SetRoute(const NetParamRoute& route) { route_ = route; }

  void Btn_ReIPSetupClick();

  QLabel *RzLabel1, *RzLabel2, *RzLabel7, *RzLabel3, *Label7, *Label8, *Lbl_Baud1, *RzLabel4;
  TIPEdit *EdtPC_IP, *EdtPC_WangGuan, *EdtPC_YanMa;
  QSpinBox* EdtPC_Port;
  QComboBox* edt_ReIPDelay;
  QPushButton* Btn_ReIPSetup;

 private:
  void Show(const std::string& text);

  Prompter& prompter_;
  WorkFolder folder_;
  NetParamRoute route_ = kCardBroadcast;
};

}  // namespace nodesmith
