#pragma once
// What makes a command reachable by keys as in other desktop programs: tool
// buttons in the Tab chain, the shortcut named in the tool tip, and the keys
// that open a popup.
#include <QKeySequence>
#include <QPoint>
#include <QString>
#include <functional>

class QTreeWidget;

class QKeyEvent;
class QToolBar;
class QWidget;

// "hint (Ctrl+S)", or the hint alone when there is no shortcut.
QString WithShortcut(const QString& hint, const QKeySequence& key);

// Puts every button of the bar, its overflow button included, into the Tab
// chain; a tool bar's buttons take no focus by default.
void ReachByTab(QToolBar* bar);

// The Menu key or Shift+F10: the keys that open a popup where the platform
// does not turn them into a context-menu event itself.
bool IsContextMenuKey(const QKeyEvent& key);

// The Menu key and Shift+F10 on `keys` open the popup of `target` (the
// widget itself, or the viewport of a list) through a keyboard context-menu
// event at `place()` in `target`'s coordinates, as the mouse's right button
// opens it through the same event.
void PopupOnMenuKeys(QWidget* keys, QWidget* target, std::function<QPoint()> place);

// Where a tree's popup opens by keys, in its viewport's coordinates: below
// the current node, as the mouse opens it on the node.
QPoint BelowCurrentItem(const QTreeWidget& tree);
