#pragma once
// Both start-up launchers end the same way: at the first paint of their
// window, once that paint is done, with exit code kShownExitCode, skipping
// every destructor so that only the start is measured.
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdlib>

inline constexpr int kShownExitCode = 42;

class ExitAtFirstPaint : public QObject {
 public:
  explicit ExitAtFirstPaint(QObject* window) : QObject(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // A zero timer runs after the paint in progress.
    if (event->type() == QEvent::Paint) QTimer::singleShot(0, [] { std::_Exit(kShownExitCode); });
    return false;
  }
};
