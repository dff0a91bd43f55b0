#pragma once
// Nodesmith's one window.
#include <QWidget>

namespace nodesmith {

class TFrm_Main : public QWidget {
  Q_OBJECT
 public:
  explicit TFrm_Main(QWidget* parent = nullptr);
};

}  // namespace nodesmith
