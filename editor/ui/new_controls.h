#pragma once
// Controls made in code with their object name and, for those a screen
// reader announces by caption, their caption as the accessible name.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>

inline QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAccessibleName(caption);
  return b;
}

inline QCheckBox* NewCheck(QWidget* parent, const char* name, const QString& caption) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setAccessibleName(caption);
  return c;
}

inline QRadioButton* NewRadio(QWidget* parent, const char* name, const QString& caption,
                              bool checked = false) {
  auto* b = new QRadioButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAccessibleName(caption);
  b->setChecked(checked);
  return b;
}

// A label's accessible name is the text it shows (Qt's default), so a
// changing label stays readable.
inline QLabel* NewLabel(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// The first item, if any, is the current one.
inline QComboBox* NewCombo(QWidget* parent, const char* name, const QString& accessible,
                           const QStringList& items = {}) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setAccessibleName(accessible);
  c->addItems(items);
  return c;
}
