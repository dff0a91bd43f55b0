#pragma once
// Message boxes and file dialogs behind one seam. The program makes the Qt
// implementation (platform/ui/qt_prompter.h) in main and hands it by
// reference to whatever asks; tests hand in a scripted one
// (tests/support/scripted_prompter.h) and read back what was asked. Texts
// are UTF-8 and are shown exactly as given.
#include <string>
#include <vector>

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry };

struct FileDialogRequest {
  std::string title;
  std::string folder;                // start folder; empty: the program folder
  std::string fileName;              // suggested name
  std::vector<std::string> filters;  // "描述 (*.rtf *.txt)"
  int filterIndex = 0;
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual MsgAnswer Message(const std::string& title, const std::string& text, MsgIcon icon,
                            MsgButtons buttons) = 0;
  // Empty result: the user cancelled.
  virtual std::string OpenFile(const FileDialogRequest& request) = 0;
  virtual std::vector<std::string> OpenFiles(const FileDialogRequest& request) = 0;
  virtual std::string SaveFile(const FileDialogRequest& request) = 0;
  virtual std::string ChooseFolder(const std::string& title, const std::string& start) = 0;

  // Convenience forms used throughout.
  void Inform(const std::string& title, const std::string& text) {
    Message(title, text, MsgIcon::Information, MsgButtons::Ok);
  }
  void Warn(const std::string& title, const std::string& text) {
    Message(title, text, MsgIcon::Warning, MsgButtons::Ok);
  }
  bool ConfirmOkCancel(const std::string& title, const std::string& text) {
    return Message(title, text, MsgIcon::Question, MsgButtons::OkCancel) == MsgAnswer::Ok;
  }
};
