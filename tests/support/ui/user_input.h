#pragma once
// Drives widgets as a user does: key events for typing, a list choice with
// the signal only a user raises, and steps for a modal window once its own
// event loop runs.
#include <QApplication>
#include <QComboBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

// One key press and release per character.
void Type(QWidget* w, const QString& text);

// The widget a key goes to: an open popup, else the focused widget.
QWidget* KeyTarget();
// One key pressed and released on KeyTarget() as the keyboard sends it, so
// shortcuts work as well; `text` is the character the key carries.
// Characters of `keys` are typed the same way, one key each.
void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void PressKey(int key, const QString& text);
void TypeKeys(const QString& keys);
// Makes `w` the active window, so that the focus and shortcuts follow it.
void Activate(QWidget* w);
// Presses Tab until `target` has the focus; false when a round of the Tab
// chain never reaches it.
bool TabTo(QWidget* target);

class TIPEdit;
// Types an address into an IP-address edit field by field, each field's old
// text selected first, as a user overtypes it.
void TypeAddress(TIPEdit* edit, const QString& address);

// Selects `item` and raises `activated`, as a click in the list does.
// False when the list does not hold it.
bool Choose(QComboBox* c, const QString& item);

// Runs `step` on the modal window on top once the event loop runs: for
// steps inside a dialog's exec().
template <class W>
void WhenOpen(std::function<void(W*)> step) {
  QTimer::singleShot(0, [step] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    if (w) step(w);
  });
}
