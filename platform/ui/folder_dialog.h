#pragma once
// The folder dialog of the backup and import commands: a tree of folders
// and an edit field for the folder's name, so the user can also name a
// folder that does not exist yet (the backup creates it). The standard
// folder dialog refuses such a name.
#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QFileSystemModel;
class QLineEdit;
class QTreeView;

class FolderDialog : public QDialog {
  Q_OBJECT
 public:
  FolderDialog(QWidget* parent, const QString& title, const QString& start);

  // The folder named in the edit field: a name that is not a whole path is
  // taken inside the folder selected in the tree. Empty when the field is.
  QString ChosenFolder() const;

  QTreeView* Tree() const { return tree_; }
  QLineEdit* NameEdit() const { return edit_; }

 private:
  QString SelectedFolder() const;

  QFileSystemModel* model_;
  QTreeView* tree_;
  QLineEdit* edit_;
  QDialogButtonBox* buttons_;
  QString start_;
};
