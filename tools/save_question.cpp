/*
 * Asks the save question through a Prompter and maps its answer to whether a window may close,
 * saving first on yes.
 */
#include "tools/save_question.h"

MsgAnswer AskSaveChanges(Prompter& prompter) {
  return prompter.Message("存盘信息", "是否保存对文档的修改？", MsgIcon::Question, MsgButtons::YesNoCancel);
}

bool MayCloseOnUnsaved(Prompter& prompter, bool unsaved, const std::function<bool()>& save) {
  if (!unsaved) return true;
  switch (AskSaveChanges(prompter)) {
    case MsgAnswer::Yes: return save();
    case MsgAnswer::No: return true;
    default: return false;
  }
}
