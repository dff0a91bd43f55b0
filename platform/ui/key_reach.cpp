/*
 * Keyboard-reach helpers: the shortcut text added to tool tips, tool buttons placed in the Tab
 * chain, and popups opened by the Menu key or Shift+F10. PopupOnMenuKeys attaches a MenuKeyFilter
 * to the key-receiving widget; the widget is also the filter's parent, so it is deleted with it.
 * On a matching key press, the filter sends a keyboard context-menu event at place() to target and
 * consumes the key.
 */
#include "platform/ui/key_reach.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

namespace {

class MenuKeyFilter : public QObject {
 public:
  MenuKeyFilter(QWidget* keys, QWidget* target, std::function<QPoint()> place)
      : QObject(keys), target_(target), place_(std::move(place)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !IsContextMenuKey(*static_cast<QKeyEvent*>(event)))
      return QObject::eventFilter(watched, event);
    // Not every platform turns these keys into a context-menu event (X11
    // does for the Menu key only, offscreen for neither); where one does,
    // the popup it opened takes the key before it gets here.
    const QPoint at = place_();
    // The position is given both in target's coordinates and in global coordinates, as a
    // mouse-made event would carry them.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target_->mapToGlobal(at));
    // sendEvent delivers synchronously, so the stack-allocated event outlives its handling.
    QCoreApplication::sendEvent(target_, &menu);
    return true;
  }

 private:
  QWidget* target_;
  std::function<QPoint()> place_;
};

}  // namespace

QString WithShortcut(const QString& hint, const QKeySequence& key) {
  if (key.isEmpty()) return hint;
  return hint + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QStringLiteral(")");
}

void ReachByTab(QToolBar* bar) {
  // Only direct children are changed; buttons nested deeper keep their focus policy.
  for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    b->setFocusPolicy(Qt::TabFocus);
}

bool IsContextMenuKey(const QKeyEvent& key) {
  // The keypad flag is dropped, so only the other modifiers decide the match.
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  return (key.key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
         (key.key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

void PopupOnMenuKeys(QWidget* keys, QWidget* target, std::function<QPoint()> place) {
  keys->installEventFilter(new MenuKeyFilter(keys, target, std::move(place)));
}

QPoint BelowCurrentItem(const QTreeWidget& tree) {
  const QRect r = tree.visualItemRect(tree.currentItem());
  // With no current item, or one scrolled out of view, the rectangle is invalid and the popup
  // opens at the viewport's origin. Otherwise it opens one row height in from the item's left
  // edge, at its bottom.
  return r.isValid() ? QPoint(r.left() + r.height(), r.bottom()) : QPoint(0, 0);
}
