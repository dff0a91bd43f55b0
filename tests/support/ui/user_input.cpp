#include "support/ui/user_input.h"

#include <QKeyEvent>

void Type(QWidget* w, const QString& text) {
  w->setFocus();
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

bool Choose(QComboBox* c, const QString& item) {
  const int i = c->findText(item);
  if (i < 0) return false;
  c->setCurrentIndex(i);
  emit c->activated(i);
  return true;
}
