/*
 * Shows the screen tree and, in broadcast mode, the broadcast list below it. Fill builds items
 * from ScreenNode lists and stores each node's kind in a data role, so KindOf, ScreenItemOf and
 * ScreenIndexOf can map any item back to its kind and its 0-based screen. One event filter, on
 * both the tree and its viewport, turns right-button presses and keyboard menu requests into
 * PopupRequested with a global position, and arrow-key releases into ArrowKeyReleased.
 * ShowGroupPanel switches between a tree that fills the pane and a fixed-height tree above the
 * list.
 */
#include "editor/ui/screen_tree_panel.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "platform/render/qt_text.h"
#include "platform/ui/key_reach.h"

namespace {
// Holds each item's NodeKind as an int in column 0; KindOf reads it back with the same cast.
constexpr int kKindRole = Qt::UserRole + 1;
}

ScreenTreePanel::ScreenTreePanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("TreV_Ping"));
  tree_->setAccessibleName(QStringLiteral("显示屏"));
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Key and context-menu events arrive at the tree itself and mouse presses at its viewport, so
  // both need the filter.
  tree_->installEventFilter(this);
  tree_->viewport()->installEventFilter(this);
  // Installed last, so it sees the keys first; the context-menu event it
  // sends comes to this panel's filter as the platform's own would.
  PopupOnMenuKeys(tree_, tree_, [this] { return tree_->viewport()->mapTo(tree_, KeyboardPopupPlace()); });
  layout->addWidget(tree_);

  groupPanel_ = new QWidget(this);
  groupPanel_->setObjectName(QStringLiteral("Pnl_ScreenGroup"));
  auto* groupLayout = new QVBoxLayout(groupPanel_);
  groupLayout->setContentsMargins(0, 2, 0, 0);
  groupLabel_ = new QLabel(QStringLiteral("广播列表"), groupPanel_);
  groupLabel_->setObjectName(QStringLiteral("Lbl_PingGroup"));
  groupList_ = new QListWidget(groupPanel_);
  groupList_->setObjectName(QStringLiteral("LstBox_PingGroup"));
  // Named by its label, as readers take it; the hint says what it lists.
  groupList_->setAccessibleName(groupLabel_->text());
  groupList_->setToolTip(QStringLiteral("广播发送列表"));
  groupList_->setAccessibleDescription(groupList_->toolTip());
  groupLabel_->setBuddy(groupList_);
  groupLayout->addWidget(groupLabel_);
  groupLayout->addWidget(groupList_);
  layout->addWidget(groupPanel_);
  groupPanel_->hide();
}

void ScreenTreePanel::Fill(const std::vector<ScreenNode>& nodes) {
  tree_->setUpdatesEnabled(false);
  // Clearing and refilling emit no current-item or selection signals, so no listener acts on a
  // half-built tree.
  const QSignalBlocker block(tree_);
  tree_->clear();
  for (const auto& node : nodes) {
    auto* top = new QTreeWidgetItem(tree_, QStringList(FromUtf8(node.text)));
    top->setData(0, kKindRole, static_cast<int>(node.kind));
    for (const auto& child : node.children) {
      auto* item = new QTreeWidgetItem(top, QStringList(FromUtf8(child.text)));
      item->setData(0, kKindRole, static_cast<int>(child.kind));
    }
  }
  tree_->setUpdatesEnabled(true);
}

QTreeWidgetItem* ScreenTreePanel::FindNode(const QString& screenText, NodeKind kind) const {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = tree_->topLevelItem(i);
    if (top->text(0) != screenText) continue;
    // The top item is tried before its children, so a search for NodeKind::Screen returns it when
    // its stored kind matches.
    if (KindOf(top) == kind) return top;
    for (int c = 0; c < top->childCount(); ++c) {
      if (KindOf(top->child(c)) == kind) return top->child(c);
    }
    // Reached when the first top-level item with this text has no node of `kind`; later items with
    // the same text are not searched.
    return nullptr;
  }
  return nullptr;
}

NodeKind ScreenTreePanel::KindOf(const QTreeWidgetItem* item) {
  return item ? static_cast<NodeKind>(item->data(0, kKindRole).toInt()) : NodeKind::Screen;
}

QTreeWidgetItem* ScreenTreePanel::ScreenItemOf(QTreeWidgetItem* item) {
  if (!item) return nullptr;
  // A top-level item is its own screen node whatever kind it stores; any child that is not a
  // screen node resolves to its parent.
  return KindOf(item) == NodeKind::Screen || !item->parent() ? item : item->parent();
}

int ScreenTreePanel::ScreenIndexOf(QTreeWidgetItem* item) {
  QTreeWidgetItem* screen = ScreenItemOf(item);
  if (!screen) return -1;
  // The index comes from the screen node's text, not its row, so a text that ScreenIndexOfNodeText
  // cannot map gives -1.
  return ScreenIndexOfNodeText(ToUtf8(screen->text(0))).value_or(-1);
}

QPoint ScreenTreePanel::KeyboardPopupPlace() const {
  return BelowCurrentItem(*tree_);
}

void ScreenTreePanel::ShowGroupPanel(bool shown, int treeHeight) {
  groupPanel_->setVisible(shown);
  // A fixed height sets both the minimum and the maximum. The else branch restores the full range
  // so the tree fills the pane again, which also happens when the panel is shown with a height of
  // 0 or less.
  if (shown && treeHeight > 0) {
    tree_->setFixedHeight(treeHeight);
  } else {
    tree_->setMinimumHeight(0);
    tree_->setMaximumHeight(QWIDGETSIZE_MAX);
  }
}

bool ScreenTreePanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_ && event->type() == QEvent::ContextMenu) {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    // The mouse's popup opened on the press, below.
    if (menu->reason() == QContextMenuEvent::Keyboard) {
      emit PopupRequested(tree_->viewport()->mapToGlobal(KeyboardPopupPlace()));
      return true;
    }
  }
  if (watched == tree_ && event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool arrow = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                       key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
    // Auto-repeats are skipped, so holding an arrow down gives one signal, on the final release.
    // The event is not consumed.
    if (arrow && !key->isAutoRepeat()) emit ArrowKeyReleased();
  }
  if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      // The right button does not move the selection: the popup acts on the
      // node the view shows, so the current screen never differs from it.
      emit PopupRequested(mouse->globalPosition().toPoint());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
