#pragma once
// What makes a command reachable by keys as in other desktop programs: tool
// buttons in the Tab chain, the shortcut named in the tool tip, and the keys
// that open a popup.
#include <QKeySequence>
#include <QString>

class QKeyEvent;
class QToolBar;

// "hint (Ctrl+S)", or the hint alone when there is no shortcut.
QString WithShortcut(const QString& hint, const QKeySequence& key);

// Puts every button of the bar, its overflow button included, into the Tab
// chain; a tool bar's buttons take no focus by default.
void ReachByTab(QToolBar* bar);

// The Menu key or Shift+F10: the keys that open a popup where the platform
// does not turn them into a context-menu event itself.
bool IsContextMenuKey(const QKeyEvent& key);
