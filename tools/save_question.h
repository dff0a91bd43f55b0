#pragma once
// The question the tool windows ask before unsaved work would be lost, and
// the rule for closing a window on it, one for the writing pad and the table
// editor alike.
#include <functional>

#include "platform/prompter.h"

// "是否保存对文档的修改？" (caption "存盘信息") with 是, 否 and 取消.
MsgAnswer AskSaveChanges(Prompter& prompter);

// Whether a window may close on work that is `unsaved`: at once when nothing
// is; else as answered: 否 closes, 取消 stays, and 是 closes only when `save`
// returns true (false: its name dialog was cancelled). A save that fails
// throws through, so that the caller's command guard shows the error and the
// window stays open with the work.
bool MayCloseOnUnsaved(Prompter& prompter, bool unsaved, const std::function<bool()>& save);
