#include "platform/ui/key_reach.h"

#include <QKeyEvent>
#include <QToolBar>
#include <QToolButton>

QString WithShortcut(const QString& hint, const QKeySequence& key) {
  if (key.isEmpty()) return hint;
  return hint + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QStringLiteral(")");
}

void ReachByTab(QToolBar* bar) {
  for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    b->setFocusPolicy(Qt::TabFocus);
}

bool IsContextMenuKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  return (key.key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
         (key.key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}
