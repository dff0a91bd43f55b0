/*
 * Collects the events of serial transfers under a mutex, for tests or a polling UI. Push appends
 * and wakes waiters, Drain takes everything, and WaitFor looks for a match without removing it.
 */
#include "link/serial_events.h"

#include <algorithm>

TransferId IdOf(const SerialEvent& e) {
  // Every alternative of SerialEvent has an `id` member.
  return std::visit([](const auto& v) { return v.id; }, e);
}

void SerialEventQueue::Push(SerialEvent e) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }
  // Waiters are woken after the lock is released.
  cv_.notify_all();
}

std::vector<SerialEvent> SerialEventQueue::Drain() {
  std::lock_guard lock(mutex_);
  std::vector<SerialEvent> out;
  out.swap(events_);
  return out;
}

std::optional<SerialEvent> SerialEventQueue::WaitFor(const std::function<bool(const SerialEvent&)>& pred,
                                                     std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<SerialEvent> found;
  // The predicate is re-checked on each wake-up. The match is copied, so it stays queued for
  // Drain.
  cv_.wait_for(lock, timeout, [&] {
    auto it = std::find_if(events_.begin(), events_.end(), pred);
    if (it == events_.end()) return false;
    found = *it;
    return true;
  });
  return found;
}
