/*
 * Starts external programs without a shell: the first paint program of a fixed list that starts,
 * or xdg-open with a web address. Callers can pass their own starter in place of the default
 * QProcess one.
 */
#include "platform/ui/paint_program.h"

#include <QProcess>

const QStringList& PaintPrograms() {
  static const QStringList kPrograms = {QStringLiteral("kolourpaint"), QStringLiteral("pinta"),
                                        QStringLiteral("mtpaint"), QStringLiteral("gimp")};
  return kPrograms;
}

bool StartDetachedProgram(const QString& program) {
  return QProcess::startDetached(program, QStringList());
}

QString StartPaintProgram(const DetachedStarter& start) {
  for (const QString& program : PaintPrograms()) {
    // The first program that starts ends the search; when none starts, the result is an empty
    // string.
    if (start(program)) return program;
  }
  return {};
}

bool StartDetachedWithArguments(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

bool OpenWebAddress(const QString& address, const DetachedRunner& start) {
  return start(QStringLiteral("xdg-open"), QStringList{address});
}
