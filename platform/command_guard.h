#pragma once
// The one guard per UI command, timer tick and socket event: it runs the
// handler, and an IoError (or any other exception) that ends it is shown in
// the error box and stops there, so no exception crosses the event loop.
#include <exception>
#include <string>
#include <utility>

#include "platform/io_error.h"
#include "platform/prompter.h"

// Shows the error box for an exception that ended a command.
void ShowCommandError(Prompter& prompter, const std::exception& e);

// Runs `f`; returns true when it ended normally.
template <class F>
bool GuardCommand(Prompter& prompter, F&& f) {
  try {
    std::forward<F>(f)();
    return true;
  } catch (const std::exception& e) {
    ShowCommandError(prompter, e);
    return false;
  }
}

// For a repeating timer: one box per run of failures, not one per tick. The
// box shows again only after a tick that ended normally.
class RepeatingGuard {
 public:
  explicit RepeatingGuard(Prompter& prompter) : prompter_(prompter) {}
  template <class F>
  bool Run(F&& f) {
    try {
      std::forward<F>(f)();
      failing_ = false;
      return true;
    } catch (const std::exception& e) {
      // Marked before the box shows: the box is modal and the timer goes on
      // ticking under it, and those ticks must not stack boxes of their own.
      const bool first = !failing_;
      failing_ = true;
      if (first) ShowCommandError(prompter_, e);
      return false;
    }
  }
  bool Failing() const { return failing_; }

 private:
  Prompter& prompter_;
  bool failing_ = false;
};
