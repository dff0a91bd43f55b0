#include "work_saves.h"

#include <stdexcept>
#include <string>

#include "editor/area_layout.h"
#include "editor/main_file_list.h"
#include "editor/page_file.h"
#include "editor/screen_table.h"
#include "editor/time_areas.h"
#include "editor/work_files.h"
#include "platform/io_error.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"
#include "settings/screen_list.h"
#include "settings/screen_params.h"
#include "tools/table_file.h"

namespace {

// Content large enough that writing it takes many pages of the page cache:
// a page of a 2048 x 512 two-colour screen is 256 KB.
constexpr std::size_t kPageSize = 2048 * 512 * 2 / 8;
constexpr int kPages = 6;

TScreenTable Table(std::uint8_t fill) {
  TScreenTable table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    for (std::size_t b = 0; b < kScreenRecordSize; ++b)
      table[i].bytes[b] = static_cast<std::uint8_t>(fill + i + b);
  return table;
}

PageDataFile Imf(std::uint8_t fill) {
  PageDataFile file({1, 0xD1, 0, kAreaKindMain}, kPageSize);
  for (int k = 1; k <= kPages; ++k) {
    auto page = file.AppendPage({static_cast<std::uint8_t>(k), 0, 3, 4});
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(fill + k + i);
  }
  return file;
}

std::string Lis(char tag) {
  std::string text;
  for (int f = 0; f < 51; ++f) {
    text += "D:\\texts\\" + std::string(40, tag) + std::to_string(f) + ".rtf\r\n";
    for (int p = 1; p <= 5; ++p) text += "\tPage" + std::to_string(f * 5 + p) + "\r\n";
  }
  return text;
}

TableDocument TableDoc(char tag) {
  TableDocument doc(40, 120);
  for (std::int32_t r = 0; r < doc.RowCount(); ++r)
    for (std::int32_t c = 0; c < doc.ColCount(); ++c)
      doc.Cell(c, r).foreText = std::string(24, tag) + std::to_string(r * 100 + c);
  return doc;
}

void SignTime(const WorkFolder& folder, std::uint8_t fill) {
  TimeAreaSlots slots;
  for (int s = 1; s <= kTimeAreaSlotCount; ++s) {
    for (auto& b : slots[s].bytes) b = static_cast<std::uint8_t>(fill + s);
    slots[s].SetScreenNumber(1);
  }
  if (!WriteSignTimeFile(folder, 1, slots, {"宋体", 12})) throw IoError("SignTime1 not written");
}

TScreenRecord Screen(int width) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetWidth(width);
  return r;
}

// The saves of a screen's areas, parameters and clean-up work on one screen
// whose area files agree: a list of the pages the data file holds.
std::string ListOfPages(char tag) {
  std::string text = "D:\\texts\\" + std::string(40, tag) + ".rtf\r\n";
  for (int p = 1; p <= kPages; ++p) text += "\tPage" + std::to_string(p) + "\r\n";
  return text;
}

struct OneScreen {
  TScreenTable table{};
  std::int32_t last = 0, current = 0;
  explicit OneScreen(bool changed) {
    table[0] = DefaultScreenRecord();
    table[0].SetChanged(changed ? 1 : 0);
  }
  ScreenListRefs Refs() { return {table, last, current}; }
};

void WriteScreenFiles(const WorkFolder& folder, bool changed) {
  OneScreen s(changed);
  SaveScreenSetup(folder, s.last, s.current, s.table);
  folder.WriteWhole(WorkFiles::SetPIng(1), ScreenParameterFrame(s.table[0]));
  Imf(0x10).Save(folder, WorkFiles::PingImf(1));
  SaveMainFileList(folder, 1, MainFileList::FromLis(ListOfPages('a')));
}

// What a patch of record 10 that was cut short and could not be undone
// leaves: the record half overwritten, and the undo file holding its old
// bytes (magic, offset, size of the file, length, then the bytes, integers
// little-endian), which the next start applies.
void LeaveUndoneRecordPatch(const WorkFolder& folder) {
  Bytes file = folder.ReadAll(kSysSetupName);
  const std::uint64_t offset = kSysSetupHeaderSize + 10 * kScreenRecordSize;
  Bytes undo{'T', 'V', 'U', 'N', 'D', 'O', '1', '\n'};
  for (const std::uint64_t v :
       {offset, static_cast<std::uint64_t>(file.size()), std::uint64_t{kScreenRecordSize}})
    for (int i = 0; i < 8; ++i) undo.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  undo.insert(undo.end(), file.begin() + offset, file.begin() + offset + kScreenRecordSize);
  std::fill_n(file.begin() + offset, kScreenRecordSize / 2, 0xEE);
  folder.WriteWhole(kSysSetupName, file);
  folder.WriteWhole("." + std::string(kSysSetupName) + ".undo", undo);
}

// Answers every question with OK and chooses no file.
class SilentPrompter : public Prompter {
 public:
  MsgAnswer Message(const std::string&, const std::string&, MsgIcon, MsgButtons) override {
    return MsgAnswer::Ok;
  }
  std::string OpenFile(const FileDialogRequest&) override { return {}; }
  std::vector<std::string> OpenFiles(const FileDialogRequest&) override { return {}; }
  std::string SaveFile(const FileDialogRequest&) override { return {}; }
  std::string ChooseFolder(const std::string&, const std::string&) override { return {}; }
};

}  // namespace

void WriteFilesBeforeSave(std::string_view kind, const WorkFolder& folder) {
  if (kind == "SysSetup" || kind == "SysSetupRecord") {
    SaveScreenSetup(folder, kScreenSlots - 1, 3, Table(0x10));
  } else if (kind == "SysSetupOverUndo") {
    SaveScreenSetup(folder, kScreenSlots - 1, 3, Table(0x10));
    LeaveUndoneRecordPatch(folder);
  } else if (kind == "Imf" || kind == "ImfPage" || kind == "ImfEntries") {
    Imf(0x10).Save(folder, WorkFiles::PingImf(1));
  } else if (kind == "Lis") {
    SaveMainFileList(folder, 1, MainFileList::FromLis(Lis('a')));
  } else if (kind == "Bls") {
    SaveTableDocument(TableDoc('a'), folder.Dir() / "表格1-1.bls");
  } else if (kind == "SignTime") {
    SignTime(folder, 0x10);
  } else if (kind == "SetPIng") {
    folder.WriteWhole(WorkFiles::SetPIng(1), ScreenParameterFrame(Screen(256)));
  } else if (kind == "AreaChange" || kind == "ParameterChange") {
    WriteScreenFiles(folder, false);
  } else if (kind == "CleanUp") {
    WriteScreenFiles(folder, true);
    // The files of screen 1 that a change made stale, and those of a number
    // no screen uses.
    for (const std::string& name : {WorkFiles::SignTime(1), WorkFiles::TitleImf(1), WorkFiles::TitleTxt(1),
                                    WorkFiles::SetTime(1), WorkFiles::SetPIng(2), WorkFiles::SignTime(2)})
      folder.WriteWhole(name, std::string(300, 'x') + name);
  } else {
    throw std::invalid_argument("kind");
  }
}

void PerformSave(std::string_view kind, const WorkFolder& folder) {
  if (kind == "SysSetup" || kind == "SysSetupOverUndo") {
    SaveScreenSetup(folder, kScreenSlots - 1, 5, Table(0x80));
  } else if (kind == "SysSetupRecord") {
    // Record 10 lies across the first 4 KB boundary of the file.
    TScreenTable table = Table(0x10);
    table[10].bytes.fill(0xEE);
    RewriteScreenRecord(folder, table, 10);
  } else if (kind == "Imf") {
    Imf(0x80).Save(folder, WorkFiles::PingImf(1));
  } else if (kind == "ImfPage") {
    const Bytes page(kPageSize, 0xEE);
    if (!WriteImfPage(folder, WorkFiles::PingImf(1), 5, page)) throw IoError("page not written");
  } else if (kind == "ImfEntries") {
    WriteImfPageEffect(folder, WorkFiles::PingImf(1), {2, {7, 255, 9, 9}, true, 0});
  } else if (kind == "Lis") {
    SaveMainFileList(folder, 1, MainFileList::FromLis(Lis('b')));
  } else if (kind == "Bls") {
    SaveTableDocument(TableDoc('b'), folder.Dir() / "表格1-1.bls");
  } else if (kind == "SignTime") {
    SignTime(folder, 0x80);
  } else if (kind == "SetPIng") {
    if (!RewriteParameterFile(folder, 0, Screen(512))) throw IoError("SetPIng1 not written");
  } else if (kind == "AreaChange") {
    OneScreen s(false);
    RunAreaCommand(AreaCommand::AddClock, 0, folder, s.table, s.last, s.current);
  } else if (kind == "ParameterChange") {
    // A new width typed into the screen-parameter dialog.
    OneScreen s(false);
    s.table[0] = ApplyPresetEdit(s.table[0], {PresetControl::Width, 512, {}}, {1});
    SilentPrompter prompter;
    ShowScreenParams(s.table, s.last, s.current, 0, folder, prompter);
  } else if (kind == "CleanUp") {
    OneScreen s(true);
    CleanUpOnClose(s.Refs(), folder, nullptr);
  } else {
    throw std::invalid_argument("kind");
  }
}
