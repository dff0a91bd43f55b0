#pragma once
// Restarting the program after a command replaced its configuration on disk.
// The command asks its window for the restart and ends the event loop without
// the close handlers (they would write the old in-memory table over the new
// files); main then reads the window's request, starts the new program and
// lets go of the single-instance lock.
// The new program is started directly, with one fixed argument and nothing
// taken from the user's files, and it waits for that lock instead of
// counting as a second start.
#include <QString>

class SingleInstance;

inline constexpr char kRestartArgument[] = "--restarted";
// How long a restarted program waits for the ending one to let go.
inline constexpr int kRestartWaitMs = 20000;

// True when argv holds kRestartArgument.
bool IsRestartedStart(int argc, char** argv);
// The claim of a start, waiting for the old instance when it is a restart.
bool ClaimFirstInstance(SingleInstance& instance, int argc, char** argv);

// The end of a run: when `restart` (a restart was asked for), starts
// `program` with kRestartArgument; then releases the instance either way.
// True when no restart was asked for or the new program started.
bool FinishRun(SingleInstance& instance, const QString& program, bool restart);
