/*
 * Drives widgets with synthetic key events. Keys go to an open popup, or else to the focused
 * widget. The helpers for typing, addresses, list choices and Tab navigation build on these
 * events.
 */
#include "support/ui/user_input.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QtTest/QTest>

#include "platform/ui/ip_edit.h"
#include "platform/ui/ip_field_edit.h"

void Type(QWidget* w, const QString& text) {
  // Focus is taken first so the widget handles the keys as a user's, though each event is still
  // sent straight to `w`.
  w->setFocus();
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

void TypeKeys(const QString& keys) {
  for (QChar c : keys) PressKey(0, QString(c));
}

bool Choose(QComboBox* c, const QString& item) {
  const int i = c->findText(item);
  if (i < 0) return false;
  c->setCurrentIndex(i);
  // setCurrentIndex alone does not raise activated, which Qt emits only for user interaction, so
  // the signal is emitted here by hand.
  emit c->activated(i);
  return true;
}

void TypeAddress(TIPEdit* edit, const QString& address) {
  const QStringList parts = address.split(QLatin1Char('.'));
  // Parts beyond the fourth are ignored, and a shorter address leaves the later octets as they
  // were.
  for (int k = 0; k < 4 && k < parts.size(); ++k) {
    edit->Field(k)->selectAll();
    Type(edit->Field(k), parts[k]);
  }
}

QWidget* KeyTarget() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  return QApplication::focusWidget();
}

void Activate(QWidget* w) {
  w->activateWindow();
  QApplication::setActiveWindow(w);
  QApplication::processEvents();
}

void PressKey(int key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = KeyTarget();
  if (!target) {
    ADD_FAILURE() << "no widget has the focus";
    return;
  }
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

void PressKey(int key, const QString& text) {
  QWidget* target = KeyTarget();
  if (!target) {
    ADD_FAILURE() << "no widget has the focus";
    return;
  }
  QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(key), text, Qt::NoModifier);
}

bool TabTo(QWidget* target) {
  // Tab is pressed at most 200 times; the loop stops early when no widget is left to take a key.
  for (int i = 0; i < 200; ++i) {
    if (target->hasFocus()) return true;
    if (!KeyTarget()) return false;
    PressKey(Qt::Key_Tab);
  }
  return target->hasFocus();
}
