#pragma once
// The prompter of the benchmark programs: a clean run shows no box, and any
// that comes is answered at once, so a run never waits on a user.
#include <string>
#include <vector>

#include "platform/prompter.h"

class NullPrompter final : public Prompter {
 public:
  MsgAnswer Message(const std::string&, const std::string&, MsgIcon, MsgButtons) override {
    return MsgAnswer::Ok;
  }
  std::string OpenFile(const FileDialogRequest&) override { return {}; }
  std::vector<std::string> OpenFiles(const FileDialogRequest&) override { return {}; }
  std::string SaveFile(const FileDialogRequest&) override { return {}; }
  std::string ChooseFolder(const std::string&, const std::string&) override { return {}; }
};
