#pragma once
// What the link coordinator showed, for the coordinator tests: a LinkView
// that records every call, and a stand-in for the UI thread's event queue
// that the test drains on its own thread.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "link/link_coordinator.h"

class RecordingLinkView final : public LinkView {
 public:
  void ShowConnectionText(const std::string& text) override { panel1 = text; }
  void ShowStatusText(const std::string& text) override { panel2.push_back(text); }
  void ShowProgress(std::size_t max, std::size_t position) override {
    progressVisible = true;
    progressMax = max;
    progressPosition = position;
    ++progressShown;
  }
  void SetProgressPosition(std::size_t position) override { progressPosition = position; }
  void HideProgress() override {
    progressVisible = false;
    progressPosition = 0;
  }
  void SetLockCaption(const std::string& caption) override { lockCaptions.push_back(caption); }
  void ApplySendControls(const ControlSteps& steps) override { controls.push_back(steps); }
  bool ShowNewCardAddress(const std::string& ipAddress, int port) override {
    newAddresses.push_back(ipAddress + ":" + std::to_string(port));
    return presetDialogOpen;
  }

  bool Shown(const std::string& text) const {
    return std::find(panel2.begin(), panel2.end(), text) != panel2.end();
  }
  bool Applied(const ControlSteps& steps) const {
    return std::find(controls.begin(), controls.end(), steps) != controls.end();
  }

  std::string panel1;
  std::vector<std::string> panel2;
  bool progressVisible = false;
  std::size_t progressMax = 0, progressPosition = 0;
  int progressShown = 0;
  std::vector<std::string> lockCaptions;
  std::vector<ControlSteps> controls;
  bool presetDialogOpen = false;
  std::vector<std::string> newAddresses;
};

// The UI thread's queue: workers post, the test runs the calls.
class UiQueue {
 public:
  PostToUi Poster() {
    return [this](std::function<void()> call) {
      {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
      }
      cv_.notify_all();
    };
  }
  // Runs what is queued, waiting up to `wait` for a first call. Returns the
  // number of calls run.
  int RunPending(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
    std::deque<std::function<void()>> batch;
    {
      std::unique_lock lock(mutex_);
      cv_.wait_for(lock, wait, [this] { return !calls_.empty(); });
      batch.swap(calls_);
    }
    for (auto& call : batch) call();
    return static_cast<int>(batch.size());
  }
  std::size_t Pending() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> calls_;
};
