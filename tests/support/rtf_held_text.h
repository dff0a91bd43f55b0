#pragma once
// The text a document read from rich text holds, for tests of the reader
// and of the writer: where a run's GBK text shows a stand-in or "?" for a
// character, the character held beside it (UTF-8).
#include <string>

#include "platform/rtf_reader.h"

std::string HeldText(const RtfRun& run);
// The runs' held texts one after the other.
std::string HeldText(const RtfParagraph& p);
