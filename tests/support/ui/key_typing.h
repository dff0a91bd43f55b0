#pragma once
// Key presses as the keyboard makes them, one character at a time, so an
// edit raises its user-edit signals as it does for a person typing.
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

inline void Type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}
