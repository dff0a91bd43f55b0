/*
 * Builds one action per area command in enum order, so items_ is indexed by the command's value,
 * and turns each action's trigger into CommandChosen with that command.
 */
#include "editor/ui/area_menu.h"

AreaMenu::AreaMenu(QWidget* parent) : QMenu(parent) {
  setObjectName(QStringLiteral("PopupMenu1"));
  for (int i = 0; i < kAreaCommandCount; ++i) {
    const auto command = static_cast<AreaCommand>(i);
    const AreaCommandInfo& info = InfoOf(command);
    QAction* a = addAction(QString::fromUtf8(info.caption));
    a->setObjectName(QString::fromLatin1(info.objectName));
    // The command is captured by value, so each action reports its own command.
    connect(a, &QAction::triggered, this, [this, command] { emit CommandChosen(command); });
    items_[static_cast<std::size_t>(i)] = a;
  }
}

void AreaMenu::ShowItems(const AreaItems& items) {
  for (QAction* a : items_) a->setVisible(false);
  for (int i = 0; i < kAreaCommandCount; ++i)
    items_[static_cast<std::size_t>(i)]->setVisible(items[static_cast<std::size_t>(i)]);
}
