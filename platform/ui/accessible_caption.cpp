/*
 * Gives a combo box its caption as accessible name and a buddy label: the shown one, or an unseen
 * label that CaptionCarrier creates. CaptionCarrier is a child of the box, so it dies with it, and
 * it deletes its label. It watches the box's parent changes and moves the label along, since the
 * label must stay a sibling. NameOverflowButton names a tool bar's extension buttons, found by
 * Qt's object name.
 */
#include "platform/ui/accessible_caption.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Keeps the unseen caption label a sibling of its box: the relation is
// looked up among the box's siblings only.
class CaptionCarrier final : public QObject {
 public:
  // Place runs at once; a box with no parent yet gets its label at its first ParentChange.
  CaptionCarrier(QComboBox* box, const QString& caption) : QObject(box), box_(box), caption_(caption) {
    box->installEventFilter(this);
    Place();
  }
  // QPointer is null if the parent widget already deleted the label, and then delete does nothing.
  ~CaptionCarrier() override { delete label_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == box_ && event->type() == QEvent::ParentChange) Place();
    return QObject::eventFilter(watched, event);
  }

 private:
  void Place() {
    QWidget* parent = box_->parentWidget();
    if (!parent) return;
    if (!label_) {
      label_ = new QLabel(caption_, parent);
      label_->setObjectName(box_->objectName() + QStringLiteral("_Caption"));
      label_->setBuddy(box_);
    } else if (label_->parentWidget() != parent) {
      label_->setParent(parent);
    }
    // Hidden each time: the label only carries the buddy relation.
    label_->hide();
  }

  QComboBox* box_;
  QString caption_;
  QPointer<QLabel> label_;
};

}  // namespace

void NameByCaption(QComboBox* box, const QString& caption, QLabel* shown) {
  box->setAccessibleName(caption);
  if (QLineEdit* edit = box->lineEdit()) edit->setAccessibleName(caption);
  if (shown) {
    shown->setBuddy(box);
    return;
  }
  new CaptionCarrier(box, caption);
}

void NameOverflowButton(QToolBar* bar) {
  // A bar with no extension button yet is left unchanged.
  for (QToolButton* b : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
    b->setAccessibleName(QStringLiteral("更多"));
    b->setToolTip(QStringLiteral("更多"));
  }
}
