#pragma once
// What a screen reader says for a widget: its accessible name, as UTF-8
// (empty when the widget has no accessible interface).
#include <string>

class QWidget;

std::string Heard(QWidget* w);
