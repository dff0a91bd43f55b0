/*
 * Checks that the chosen file exists, turns a Word document into RTF, and hands the GBK path, tree
 * picture and renderer to the conversion.
 */
#include "editor/render/main_area_files.h"

#include <filesystem>

#include "platform/gbk.h"
#include "platform/prompter.h"

AddReport AddMainAreaFile(MainAreaState& state, const std::string& pathUtf8, const EntryValues& values,
                          const ProgressFn& progress, const WordConverter& converter,
                          const TablePageRenderer& table) {
  std::error_code ec;
  // The error_code overload reports failure in ec instead of throwing, so a path that cannot be
  // examined counts as missing.
  if (!std::filesystem::is_regular_file(std::filesystem::path(pathUtf8), ec)) {
    state.prompter.Warn("提示", "找不到文件\"" + pathUtf8 + "\"");
    return {};
  }
  std::string source = pathUtf8;
  int image = ImageOfFileText(pathUtf8);
  // After conversion the RTF file is the source, and it renders as rich text.
  if (SourceKindOfPath(pathUtf8) == MainSourceKind::Word) {
    std::string rtf;
    if (!ConvertDocToRtf(state.prompter, pathUtf8, rtf, converter)) return {};
    source = rtf;
    image = kImageRichText;
  }
  // The tree and ping<N>.lis keep the path as GBK text, like every stored text.
  return ConvertMainAreaAdd(state, Utf8ToGbk(source), image, values,
                            RendererFor(image, std::filesystem::path(source), state.screen, progress, table));
}
