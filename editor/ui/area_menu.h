#pragma once
// PopupMenu1 of the screen tree: the eight add and delete items of the
// areas, shown as the screen allows.
#include <QAction>
#include <QMenu>
#include <array>

#include "editor/area_layout.h"

class AreaMenu : public QMenu {
  Q_OBJECT
 public:
  explicit AreaMenu(QWidget* parent = nullptr);

  // AreaMenuVisibility: hides every item, then shows the allowed ones.
  void ShowItems(const AreaItems& items);
  QAction* Item(AreaCommand command) const { return items_[static_cast<std::size_t>(command)]; }

 signals:
  void CommandChosen(AreaCommand command);

 private:
  std::array<QAction*, kAreaCommandCount> items_{};
};
