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

// Starts one program detached with fixed arguments; true when it started.
using DetachedRunner = std::function<bool(const QString& program, const QStringList& arguments)>;
bool StartDetachedWithArguments(const QString& program, const QStringList& arguments);
// Opens a web address in the desktop's browser: the desktop's opener is
// started directly with the address as its one argument, so the address is
// never read by a shell.
bool OpenWebAddress(const QString& address, const DetachedRunner& start = StartDetachedWithArguments);
