#pragma once
// The prompter of the running program: Qt message boxes and file dialogs,
// parented to the active window.
#include <filesystem>

#include "platform/prompter.h"

class QtPrompter final : public Prompter {
 public:
  // A file dialog given no folder starts in `defaultFolder` (the program
  // folder; empty: where the system starts).
  explicit QtPrompter(std::filesystem::path defaultFolder = {}) : defaultFolder_(std::move(defaultFolder)) {}
  MsgAnswer Message(const std::string& title, const std::string& text, MsgIcon icon,
                    MsgButtons buttons) override;
  std::string OpenFile(const FileDialogRequest& request) override;
  std::vector<std::string> OpenFiles(const FileDialogRequest& request) override;
  std::string SaveFile(const FileDialogRequest& request) override;
  std::string ChooseFolder(const std::string& title, const std::string& start) override;

 private:
  std::filesystem::path defaultFolder_;
};
