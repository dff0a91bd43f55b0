#include "netsetter/ui/nodesmith_window.h"

namespace nodesmith {

TFrm_Main::TFrm_Main(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Frm_Main"));
  setWindowTitle(QStringLiteral("Nodesmith"));
  setFixedSize(309, 230);
}

}  // namespace nodesmith
