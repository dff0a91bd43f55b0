#pragma once
// The "画图" command: starts a paint program of the desktop. The programs are
// tried in a fixed order and started directly (no shell, no arguments), so
// nothing the user stored can change what runs. Nothing is reported when
// none of them starts.
#include <QString>
#include <QStringList>
#include <functional>

// Starts one program detached; true when it started.
using DetachedStarter = std::function<bool(const QString& program)>;

const QStringList& PaintPrograms();
bool StartDetachedProgram(const QString& program);
// The program that started, or empty.
QString StartPaintProgram(const DetachedStarter& start = StartDetachedProgram);
