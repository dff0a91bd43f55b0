#pragma once
// The answer event for single-threaded runs of a serial transfer on a
// virtual clock (benchmarks, fuzzing): instead of a reader thread it reads
// the line itself while the procedure waits, with the reader's chunking and
// matching. Header-only: it needs link_core, which only its users link.
#include <algorithm>

#include "link/serial_procedure.h"

class InlineAnswerWait final : public AnswerWait {
 public:
  InlineAnswerWait(SerialLine& line, Clock& clock, AnswerKey key) : line_(line), clock_(clock), key_(key) {}
  void Reset() override { set_ = false; }
  bool WaitFor(Clock::Duration timeout, std::stop_token stop) override {
    const auto deadline = clock_.Now() + timeout;
    while (!set_) {
      const ReaderStep step =
          ReadAndMatch(line_, key_, std::max(deadline - clock_.Now(), Clock::Duration(0)), stop);
      if (step.io.count == 0) break;
      set_ = step.accepted;
    }
    return set_;
  }

 private:
  SerialLine& line_;
  Clock& clock_;
  AnswerKey key_;
  bool set_ = false;
};
