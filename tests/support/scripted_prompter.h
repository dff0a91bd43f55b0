#pragma once
// A prompter for tests: answers come from a queue (default: the cautious
// answer), and every message and dialog asked for is recorded.
#include <deque>
#include <string>
#include <vector>

#include "platform/prompter.h"

struct ShownMessage {
  std::string title;
  std::string text;
  MsgIcon icon;
  MsgButtons buttons;
};

class ScriptedPrompter final : public Prompter {
 public:
  MsgAnswer Message(const std::string& title, const std::string& text, MsgIcon icon,
                    MsgButtons buttons) override;
  std::string OpenFile(const FileDialogRequest& request) override;
  std::vector<std::string> OpenFiles(const FileDialogRequest& request) override;
  std::string SaveFile(const FileDialogRequest& request) override;
  std::string ChooseFolder(const std::string& title, const std::string& start) override;

  // Queue answers for the next message boxes, and results for the next
  // file dialogs (an empty string cancels).
  void Answer(MsgAnswer a) { answers_.push_back(a); }
  void ChooseFile(std::string path) { files_.push_back(std::move(path)); }
  void ChooseFiles(std::vector<std::string> paths) { fileLists_.push_back(std::move(paths)); }

  const std::vector<ShownMessage>& Messages() const { return messages_; }
  const std::vector<FileDialogRequest>& Dialogs() const { return dialogs_; }
  void Clear() {
    messages_.clear();
    dialogs_.clear();
  }

 private:
  std::deque<MsgAnswer> answers_;
  std::deque<std::string> files_;
  std::deque<std::vector<std::string>> fileLists_;
  std::vector<ShownMessage> messages_;
  std::vector<FileDialogRequest> dialogs_;
};
