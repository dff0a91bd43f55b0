#pragma once
// Adding one chosen file to the main area, after the open dialog and before
// the window's own follow-up: the missing-file refusal, Word documents
// converted to rich text first, and the conversion of the file's kind.
#include <string>

#include "editor/main_area_conversion.h"
#include "editor/render/main_area_sources.h"
#include "platform/word_converter.h"

// `pathUtf8` as the dialog gave it. A missing file shows "找不到文件" with the
// path in double quotation marks (title "提示") and adds nothing; so does a
// Word document that could not be converted (its own message is shown).
AddReport AddMainAreaFile(MainAreaState& state, const std::string& pathUtf8, const EntryValues& values,
                          const ProgressFn& progress = {}, const WordConverter& converter = WordConverter(),
                          const TablePageRenderer& table = {});
