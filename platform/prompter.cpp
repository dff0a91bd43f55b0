/*
 * Holds the process-wide Prompter. CurrentPrompter returns whatever SetPrompter installed, or a
 * built-in one that answers at once without showing anything.
 */
#include "platform/prompter.h"

namespace {

// Without a window system nobody can answer: take the choice that changes
// nothing.
class CautiousPrompter final : public Prompter {
 public:
  MsgAnswer Message(const std::string&, const std::string&, MsgIcon, MsgButtons buttons) override {
    switch (buttons) {
      case MsgButtons::Ok: return MsgAnswer::Ok;
      case MsgButtons::YesNo: return MsgAnswer::No;
      // OkCancel, YesNoCancel and RetryCancel all answer Cancel.
      default: return MsgAnswer::Cancel;
    }
  }
  // Empty paths and lists read as a cancelled dialog.
  std::string OpenFile(const FileDialogRequest&) override { return {}; }
  std::vector<std::string> OpenFiles(const FileDialogRequest&) override { return {}; }
  std::string SaveFile(const FileDialogRequest&) override { return {}; }
  std::string ChooseFolder(const std::string&, const std::string&) override { return {}; }
};

CautiousPrompter g_cautious;
Prompter* g_current = nullptr;

}  // namespace

Prompter& CurrentPrompter() {
  return g_current ? *g_current : g_cautious;
}
// nullptr goes back to the built-in prompter. The object is held, not owned, so it must outlive
// its use.
void SetPrompter(Prompter* p) {
  g_current = p;
}
