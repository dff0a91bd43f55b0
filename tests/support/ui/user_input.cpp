#include "support/ui/user_input.h"

#include <QKeyEvent>

#include "platform/ui/ip_edit.h"
#include "platform/ui/ip_field_edit.h"

void Type(QWidget* w, const QString& text) {
  w->setFocus();
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

void PressKey(int key, const QString& text) {
  QWidget* target = QApplication::focusWidget();
  if (!target) return;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

void TypeKeys(const QString& keys) {
  for (QChar c : keys) PressKey(0, QString(c));
}

bool Choose(QComboBox* c, const QString& item) {
  const int i = c->findText(item);
  if (i < 0) return false;
  c->setCurrentIndex(i);
  emit c->activated(i);
  return true;
}

void TypeAddress(TIPEdit* edit, const QString& address) {
  const QStringList parts = address.split(QLatin1Char('.'));
  for (int k = 0; k < 4 && k < parts.size(); ++k) {
    edit->Field(k)->selectAll();
    Type(edit->Field(k), parts[k]);
  }
}
