#pragma once
// The left pane of the main window: the screen tree TreV_Ping and, in
// broadcast mode, the panel Pnl_ScreenGroup below it with the label
// "广播列表" and the screen list LstBox_PingGroup.
#include <QListWidget>
#include <QString>
#include <QTreeWidget>
#include <QWidget>
#include <vector>

#include "editor/screen_tree_model.h"

class QLabel;

class ScreenTreePanel : public QWidget {
  Q_OBJECT
 public:
  explicit ScreenTreePanel(QWidget* parent = nullptr);

  QTreeWidget* Tree() const { return tree_; }
  QWidget* GroupPanel() const { return groupPanel_; }
  QListWidget* GroupList() const { return groupList_; }

  // Rebuilds the tree whole, with updates suspended.
  void Fill(const std::vector<ScreenNode>& nodes);
  // The top-level node with exactly `screenText`, or its first child of
  // `kind`; nullptr when there is none.
  QTreeWidgetItem* FindNode(const QString& screenText, NodeKind kind) const;
  static NodeKind KindOf(const QTreeWidgetItem* item);
  // The screen node of a node (itself, or its parent for an area node).
  static QTreeWidgetItem* ScreenItemOf(QTreeWidgetItem* item);
  // The 0-based screen a node belongs to, -1 when none.
  static int ScreenIndexOf(QTreeWidgetItem* item);

  // Broadcast mode: tree at the top (fixed height) and the screen list below;
  // otherwise the tree fills the pane.
  void ShowGroupPanel(bool shown, int treeHeight);

 signals:
  // Released arrow key (the selection has moved by then).
  void ArrowKeyReleased();
  // Right button on the tree, the Menu key or Shift+F10: the popup for the
  // selected node.
  void PopupRequested(const QPoint& globalPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where a popup opened by keys appears, in the view's coordinates.
  QPoint KeyboardPopupPlace() const;

  QTreeWidget* tree_;
  QWidget* groupPanel_;
  QLabel* groupLabel_;
  QListWidget* groupList_;
};
