/*
 * Shows a tree of folders and a name field for picking or naming a folder. Picking a folder in the
 * tree writes its path into the field, and OK is enabled only while the field holds non-blank
 * text. ChosenFolder reads the field: an absolute path is kept as it is, and a relative name is
 * joined to the tree's current folder, or to the start folder when none is current.
 */
#include "platform/ui/folder_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

// An empty start becomes the home folder.
FolderDialog::FolderDialog(QWidget* parent, const QString& title, const QString& start)
    : QDialog(parent), start_(start.isEmpty() ? QDir::homePath() : QDir::cleanPath(start)) {
  setWindowTitle(title);
  setAccessibleName(title);
  auto* layout = new QVBoxLayout(this);

  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  // An empty root path gives the whole file system.
  model_->setRootPath(QString());
  tree_ = new QTreeView;
  tree_->setObjectName(QStringLiteral("FolderTree"));
  tree_->setAccessibleName(QStringLiteral("文件夹"));
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
  // A start path the model cannot find gives an invalid index; the tree then starts with nothing
  // selected, while the field still shows the start path.
  const QModelIndex at = model_->index(start_);
  if (at.isValid()) {
    tree_->setCurrentIndex(at);
    tree_->scrollTo(at);
  }
  layout->addWidget(tree_);

  edit_ = new QLineEdit(start_);
  edit_->setObjectName(QStringLiteral("FolderName"));
  auto* caption = new QLabel(QStringLiteral("文件夹:"));
  caption->setBuddy(edit_);
  edit_->setAccessibleName(QStringLiteral("文件夹"));
  layout->addWidget(caption);
  layout->addWidget(edit_);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A folder picked in the tree is named in the field, where the user may
  // go on to type a new one.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) edit_->setText(model_->filePath(current));
          });
  auto okWhenNamed = [this] {
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(!edit_->text().trimmed().isEmpty());
  };
  connect(edit_, &QLineEdit::textChanged, this, okWhenNamed);
  // Run once so OK matches the starting text.
  okWhenNamed();
  edit_->setFocus();
  edit_->selectAll();
  resize(360, 420);
}

QString FolderDialog::SelectedFolder() const {
  const QModelIndex current = tree_->currentIndex();
  // With no current folder this falls back to start_.
  return current.isValid() ? model_->filePath(current) : start_;
}

QString FolderDialog::ChosenFolder() const {
  const QString name = edit_->text().trimmed();
  if (name.isEmpty()) return {};
  if (QDir::isAbsolutePath(name)) return QDir::cleanPath(name);
  // For example, the name "out" with /home/a current gives /home/a/out, and cleanPath resolves a
  // name such as "../x".
  return QDir::cleanPath(SelectedFolder() + QLatin1Char('/') + name);
}
