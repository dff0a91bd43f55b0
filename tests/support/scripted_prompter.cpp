/*
 * Plays back queued answers and dialog results in order, recording every request first, so a test
 * can check what was asked even once its queue has run dry.
 */
#include "support/scripted_prompter.h"

MsgAnswer ScriptedPrompter::Message(const std::string& title, const std::string& text, MsgIcon icon,
                                    MsgButtons buttons) {
  messages_.push_back({title, text, icon, buttons});
  if (!answers_.empty()) {
    const MsgAnswer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  // With the queue empty, an Ok box answers Ok, a yes/no box answers No and any other button set
  // answers Cancel.
  switch (buttons) {
    case MsgButtons::Ok: return MsgAnswer::Ok;
    case MsgButtons::YesNo: return MsgAnswer::No;
    default: return MsgAnswer::Cancel;
  }
}

std::string ScriptedPrompter::OpenFile(const FileDialogRequest& request) {
  dialogs_.push_back(request);
  if (files_.empty()) return {};
  std::string f = files_.front();
  files_.pop_front();
  return f;
}

std::vector<std::string> ScriptedPrompter::OpenFiles(const FileDialogRequest& request) {
  dialogs_.push_back(request);
  if (fileLists_.empty()) return {};
  auto f = fileLists_.front();
  fileLists_.pop_front();
  return f;
}

std::string ScriptedPrompter::SaveFile(const FileDialogRequest& request) {
  // Save dialogs share the open-file queue and its record, so one queue of chosen paths serves
  // both.
  return OpenFile(request);
}

std::string ScriptedPrompter::ChooseFolder(const std::string& title, const std::string&) {
  // The request is built from the title alone; the start folder is not recorded.
  return OpenFile(FileDialogRequest{title, {}, {}, {}, 0});
}
