/*
 * Reads a widget's accessible Name as UTF-8; empty when Qt gives no accessible interface.
 */
#include "support/ui/heard.h"

#include <QAccessible>
#include <QWidget>

#include "platform/render/qt_text.h"

std::string Heard(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? ToUtf8(a->text(QAccessible::Name)) : std::string();
}
