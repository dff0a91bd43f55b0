#include "platform/command_guard.h"

void ShowCommandError(Prompter& prompter, const std::exception& e) {
  // The old platform's error box had the application's title and an error
  // icon; the text is what the failing routine said.
  prompter.Message("Tessaview图文编辑系统", e.what(), MsgIcon::Error, MsgButtons::Ok);
}
