#include "platform/command_guard.h"

void ShowCommandError(const std::exception& e) {
  // The old platform's error box had the application's title and an error
  // icon; the text is what the failing routine said.
  CurrentPrompter().Message("Tessaview图文编辑系统", e.what(), MsgIcon::Error, MsgButtons::Ok);
}
