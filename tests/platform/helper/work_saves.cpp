#include "work_saves.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/area_layout.h"
#include "editor/main_file_list.h"
#include "editor/page_file.h"
#include "editor/screen_table.h"
#include "editor/set_aside.h"
#include "editor/subtitle.h"
#include "editor/time_areas.h"
#include "editor/work_files.h"
#include "platform/io_error.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"
#include "settings/brightness.h"
#include "settings/screen_backup.h"
#include "settings/screen_list.h"
#include "settings/screen_params.h"
#include "support/scripted_prompter.h"
#include "tools/table_file.h"

namespace fs = std::filesystem;

namespace {

// Content large enough that writing it takes many pages of the page cache:
// a page of a 2048 x 512 two-colour screen is 256 KB.
constexpr std::size_t kPageSize = 2048 * 512 * 2 / 8;
constexpr int kPages = 6;

// Patterned records still hold a size some card can have: the load refuses
// any other, and the start must read what the save left.
void GiveASize(TScreenRecord& r) {
  r.SetWidth(256);
  r.SetHeight(128);
  r.SetMainWidth(256);
  r.SetMainHeight(128);
}

TScreenTable Table(std::uint8_t fill) {
  TScreenTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t b = 0; b < kScreenRecordSize; ++b)
      table[i].bytes[b] = static_cast<std::uint8_t>(fill + i + b);
    GiveASize(table[i]);
  }
  return table;
}

PageDataFile Imf(std::uint8_t fill, std::size_t pageSize = kPageSize, std::uint8_t screenNumber = 1,
                 int pages = kPages) {
  PageDataFile file({screenNumber, 0xD1, 0, kAreaKindMain}, pageSize);
  for (int k = 1; k <= pages; ++k) {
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

// A screen with its main area shown on a 2048 x 512 sign.
TScreenRecord BigScreen() {
  TScreenRecord r = DefaultScreenRecord();
  r.SetWidth(2048);
  r.SetHeight(512);
  ApplyAreaLayout(r);
  return r;
}

// The main-area files of screen 1; the list in a spelling of its own, which
// must come back as it was.
void MainAreaFiles(const WorkFolder& folder) {
  Imf(0x10).Save(folder, WorkFiles::PingImf(1));
  folder.WriteWhole("PING1.LIS", Lis('a'));
}

void SaveOneScreen(const WorkFolder& folder, const TScreenRecord& screen) {
  TScreenTable table{};
  table[0] = screen;
  SaveScreenSetup(folder, 0, 0, table);
}

// Four screens, each with its pages; small pages, since moved
// files are linked, not copied, and every state is laid out whole.
void FourScreens(const WorkFolder& folder) {
  TScreenTable table{};
  for (int i = 0; i < 4; ++i) table[static_cast<std::size_t>(i)] = Screen(256 * (i + 1));
  SaveScreenSetup(folder, 3, 0, table);
  for (int n = 1; n <= 4; ++n) {
    Imf(static_cast<std::uint8_t>(0x10 * n), 512).Save(folder, WorkFiles::PingImf(n));
  }
  folder.WriteWhole(WorkFiles::SetLight(3), std::string("[2]\r\nBright=3\r\n"));
  folder.WriteWhole(WorkFiles::SetLight(4), std::string("[3]\r\nBright=7\r\n"));
}

// The files of a removal of screen 2 of 4 changed as one change: its files
// erased, the later screens' moved down one number, their brightness files
// taking the new section under the new name, SysSetup rewritten and a byte
// of a moved screen's record and of its pages set.
void MoveScreensTogether(const WorkFolder& folder) {
  Bytes setup = folder.ReadAll(kSysSetupName);
  const auto record = [](std::size_t i) {
    return static_cast<std::ptrdiff_t>(kSysSetupHeaderSize + i * kScreenRecordSize);
  };
  setup.erase(setup.begin() + record(1), setup.begin() + record(2));
  setup[0] = 2;
  const std::string light2 = "[1]\r\nBright=3\r\n", light3 = "[2]\r\nBright=7\r\n";
  const auto bytes = [](const std::string& text) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  const std::vector<FileChange> changes{{WorkFiles::PingImf(2), std::nullopt},
                                        {kSysSetupName, std::span<const std::uint8_t>(setup)},
                                        {WorkFiles::SetLight(2), bytes(light2)},
                                        {WorkFiles::SetLight(3), bytes(light3)}};
  const std::vector<FileMove> moves{{WorkFiles::PingImf(3), WorkFiles::PingImf(2)},
                                    {WorkFiles::SetLight(3), WorkFiles::SetLight(2)},
                                    {WorkFiles::PingImf(4), WorkFiles::PingImf(3)},
                                    {WorkFiles::SetLight(4), WorkFiles::SetLight(3)}};
  const std::vector<BytePatch> patches{
      {kSysSetupName, static_cast<std::uint64_t>(record(2)) + ScreenField::Brightness, 9},
      {WorkFiles::PingImf(2), 5 + 4 * kPages + 100, 0xEE}};
  folder.WriteTogether(changes, moves, patches);
}

// Three network screens, each with its parameters, pages, page list,
// subtitle text and brightness settings, all as the dialog leaves them when
// it shows each screen.
void ThreeScreens(const WorkFolder& folder) {
  TScreenTable table{};
  for (int i = 0; i < 3; ++i) {
    TScreenRecord& r = table[static_cast<std::size_t>(i)];
    r = DefaultScreenRecord();
    r.SetCommType(kCommNetwork);
    r.SetIPAddress("10.0.0." + std::to_string(i + 1));
    r.SetPort(1024);
    r.SetName("S" + std::to_string(i + 1));
    r.SetWidth(256 + 32 * i);
    r.SetMainWidth(256 + 32 * i);
  }
  SaveScreenSetup(folder, 2, 0, table);
  for (int i = 0; i < 3; ++i) {
    const int n = ScreenNumber(i);
    Bytes frame = ScreenParameterFrame(table[static_cast<std::size_t>(i)]);
    frame[0] = static_cast<std::uint8_t>(n);
    folder.WriteWhole(WorkFiles::SetPIng(n), frame);
    ScriptedPrompter prompter;
    ShowScreenParams(table, 2, 0, i, folder, prompter);
    // Moved, not rewritten: small pages will do.
    Imf(static_cast<std::uint8_t>(0x10 * n), 4096, static_cast<std::uint8_t>(n), 2)
        .Save(folder, WorkFiles::PingImf(n));
    folder.WriteWhole(WorkFiles::PingLis(n), Lis(static_cast<char>('a' + i)));
    folder.WriteWhole(WorkFiles::TitleTxt(n), "subtitle of " + std::to_string(n));
    LightSettings light;
    light.level = 3 + i;
    WriteLightSettings(folder, i, light);
  }
  SaveScreenSetup(folder, 2, 0, table);
}

bool BaseOfAreaFiles(std::string_view kind, const WorkFolder& folder) {
  if (kind == "MovesTogether" || kind == "MovesOnly") {
    FourScreens(folder);
  } else if (kind == "SubtitleCleared") {
    SaveTitleText(folder, 1, "old subtitle");
    folder.WriteWhole(WorkFiles::TitleImf(1), Imf(0x30, 512).ToBytes());
  } else if (kind == "LastMainFileDeleted") {
    TScreenRecord screen = BigScreen();
    screen.SetLockedPage(2);
    screen.SetTimePage(3);
    SaveOneScreen(folder, screen);
    MainAreaFiles(folder);
  } else if (kind == "AreaChange") {
    SaveOneScreen(folder, BigScreen());
    MainAreaFiles(folder);
  } else if (kind == "CleanUp") {
    // Screen 1's model was changed in the dialog, which marks it.
    TScreenTable table{};
    table[0] = BigScreen();
    table[0].SetHasClock(1);
    ApplyAreaLayout(table[0]);
    table[0].SetChanged(1);
    table[1] = BigScreen();
    SaveScreenSetup(folder, 1, 0, table);
    MainAreaFiles(folder);
    for (const std::string& name : {WorkFiles::SignTime(1), WorkFiles::TitleImf(1), WorkFiles::TitleTxt(1),
                                    WorkFiles::SetTime(1), WorkFiles::Temperature(1), WorkFiles::SetLight(1)})
      folder.WriteWhole(name, "old " + name);
  } else if (kind == "Import") {
    SaveOneScreen(folder, Screen(256));
    folder.WriteWhole(WorkFiles::SetPIng(1), ScreenParameterFrame(Screen(256)));
    MainAreaFiles(folder);
    folder.WriteWhole(WorkFiles::TitleImf(1), std::string("old subtitle pages"));
    folder.WriteWhole(WorkFiles::TitleTxt(1), std::string("old subtitle"));
    const WorkFolder backup(folder.EnsureFolder("backup"));
    SaveOneScreen(backup, Screen(512));
    backup.WriteWhole("SetPing1", ScreenParameterFrame(Screen(512)));
  } else if (kind == "ParameterChange") {
    SaveOneScreen(folder, Screen(256));
    folder.WriteWhole(WorkFiles::SetPIng(1), ScreenParameterFrame(Screen(256)));
    MainAreaFiles(folder);
  } else if (kind == "Pair" || kind == "PairErase") {
    MainAreaFiles(folder);
  } else if (kind == "Remove" || kind == "RemoveInDialog") {
    ThreeScreens(folder);
  } else {
    return false;
  }
  return true;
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

bool SaveOfAreaFiles(std::string_view kind, const WorkFolder& folder) {
  TScreenTable table{};
  std::int32_t last = 0, current = 0;
  if (kind == "AreaChange" || kind == "CleanUp" || kind == "ParameterChange" || kind == "Remove")
    LoadScreenSetup(folder, last, current, table);
  if (kind == "MovesTogether") {
    MoveScreensTogether(folder);
  } else if (kind == "MovesOnly") {
    // Room made for a screen 3: the later screens' pages move up a number.
    const std::vector<FileMove> moves{{WorkFiles::PingImf(4), WorkFiles::PingImf(5)},
                                      {WorkFiles::PingImf(3), WorkFiles::PingImf(4)}};
    const std::vector<BytePatch> patches{{WorkFiles::PingImf(4), 5 + 4 * kPages + 100, 0xEE}};
    folder.WriteTogether({}, moves, patches);
  } else if (kind == "SubtitleCleared") {
    if (SaveTitleText(folder, 1, "  ")) throw IoError("subtitle not cleared");
  } else if (kind == "LastMainFileDeleted") {
    // The page list and the pages go together, then the record's page marks.
    SaveMainAreaFiles(folder, 1, MainFileList{}, nullptr);
    LoadScreenSetup(folder, last, current, table);
    table[0].SetLockedPage(0);
    table[0].SetTimePage(0);
    SaveScreenSetup(folder, last, current, table);
  } else if (kind == "AreaChange") {
    RunAreaCommand(AreaCommand::AddClock, 0, folder, table, last, current);
  } else if (kind == "CleanUp") {
    if (!CleanUpOnClose({table, last, current}, folder).empty()) throw IoError("a file stayed");
  } else if (kind == "Import") {
    ScriptedPrompter prompter;
    prompter.ChooseFile((folder.Dir() / "backup").string());
    if (ImportScreenParams(folder, prompter) != ImportOutcome::Imported) throw IoError("not imported");
  } else if (kind == "ParameterChange") {
    // A new width typed into the screen-parameter dialog.
    table[0] = ApplyPresetEdit(table[0], {PresetControl::Width, 512, {}}, {1});
    SilentPrompter prompter;
    ShowScreenParams(table, last, current, 0, folder, prompter);
  } else if (kind == "Pair") {
    const Bytes pages = Imf(0x80).ToBytes();
    SaveMainAreaFiles(folder, 1, MainFileList::FromLis(Lis('b')), &pages);
  } else if (kind == "PairErase") {
    SaveMainAreaFiles(folder, 1, MainFileList{}, nullptr);
  } else if (kind == "Remove") {
    // What the dialog's "−" calls, screen 1 selected.
    RemoveScreen({table, last, current}, folder, 0);
  } else {
    return false;
  }
  return true;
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

// What a kill leaves after a change of screen 1's areas reached SysSetup and
// before its files set aside were deleted.
void LeaveAsideFilesOfSavedChange(const WorkFolder& folder) {
  SaveOneScreen(folder, BigScreen());
  MainAreaFiles(folder);
  TScreenRecord after = BigScreen();
  after.SetHasClock(1);
  ApplyAreaLayout(after);
  SetAsideFiles aside(folder);
  aside.MoveAside(0, after, WorkFiles::PingImf(1));
  aside.MoveAside(0, after, WorkFiles::PingLis(1));
  SaveOneScreen(folder, after);
}

// A linked kind: the kind it is made of, the files it keeps outside the
// program folder, and the moves the save makes of their links (to no name:
// the link is erased).
struct LinkedKind {
  std::string_view kind, of;
  std::vector<std::string> linked;
  std::map<std::string, std::string> moved{};
  // Where the linked files are kept, beside the program folder.
  std::string outside = "outside";
};

const std::vector<LinkedKind>& LinkedKinds() {
  const std::string page1 = WorkFiles::PingImf(1), page2 = WorkFiles::PingImf(2),
                    page3 = WorkFiles::PingImf(3), light1 = WorkFiles::SetLight(1),
                    light2 = WorkFiles::SetLight(2), light3 = WorkFiles::SetLight(3),
                    light4 = WorkFiles::SetLight(4);
  // A removal of screen 1 moves screen 3's pages to screen 2 and patches
  // them, moves its brightness file there and renames its section, and
  // erases screen 1's brightness link.
  const std::map<std::string, std::string> removal{{page3, page2}, {light3, light2}, {light1, ""}};
  static const std::vector<LinkedKind> kinds{
      {"PairLinked", "Pair", {page1}},
      {"PairOnDisk", "Pair", {page1}, {}, "media/usb"},
      {"ImfPageLinked", "ImfPage", {page1}},
      {"ImportLinked", "Import", {kSysSetupName}},
      {"RemoveLinked", "Remove", {kSysSetupName, page3, light1, light3}, removal},
      {"RemoveInDialogLinked", "RemoveInDialog", {kSysSetupName, page3, light1, light3}, removal},
      {"MovesTogetherLinked",
       "MovesTogether",
       {kSysSetupName, page3, light4},
       {{page3, page2}, {light4, light3}}}};
  return kinds;
}

const LinkedKind* FindLinked(std::string_view kind) {
  for (const auto& k : LinkedKinds())
    if (k.kind == kind) return &k;
  return nullptr;
}

std::string LinkText(const LinkedKind& k, const std::string& name) {
  return (fs::path("..") / k.outside / name).string();
}

// Moves the file to the kind's outside folder, beside the program folder,
// and leaves a relative link to it under its name.
void LinkOutside(const WorkFolder& folder, const LinkedKind& k, const std::string& name) {
  const fs::path file = folder.PathOf(name);
  fs::path dir = folder.Dir();
  if (!dir.has_filename()) dir = dir.parent_path();
  const fs::path outside = dir.parent_path() / k.outside;
  fs::create_directories(outside);
  fs::rename(file, outside / file.filename());
  fs::create_symlink(LinkText(k, file.filename().string()), file);
}

}  // namespace

std::map<std::string, std::string> LinksOf(std::string_view kind, bool saved) {
  std::map<std::string, std::string> links;
  if (const LinkedKind* k = FindLinked(kind)) {
    for (const auto& name : k->linked) {
      const auto move = k->moved.find(name);
      if (!saved || move == k->moved.end())
        links[name] = LinkText(*k, name);
      else if (!move->second.empty())
        links[move->second] = LinkText(*k, name);
    }
  }
  return links;
}

void WriteFilesBeforeSave(std::string_view kind, const WorkFolder& folder) {
  if (const LinkedKind* k = FindLinked(kind)) {
    WriteFilesBeforeSave(k->of, folder);
    for (const auto& name : k->linked) LinkOutside(folder, *k, name);
    return;
  }
  if (BaseOfAreaFiles(kind, folder)) return;
  if (kind == "SysSetup" || kind == "SysSetupRecord") {
    SaveScreenSetup(folder, kScreenSlots - 1, 3, Table(0x10));
  } else if (kind == "SysSetupOverUndo" || kind == "StartOverUndo") {
    SaveScreenSetup(folder, kScreenSlots - 1, 3, Table(0x10));
    LeaveUndoneRecordPatch(folder);
  } else if (kind == "StartOverAside") {
    LeaveAsideFilesOfSavedChange(folder);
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
  } else {
    throw std::invalid_argument("kind");
  }
}

void PerformSave(std::string_view kind, const WorkFolder& folder) {
  if (const LinkedKind* k = FindLinked(kind)) {
    PerformSave(k->of, folder);
    return;
  }
  if (SaveOfAreaFiles(kind, folder)) return;
  if (kind == "StartOverUndo" || kind == "StartOverAside") {
    FinishInterruptedChanges(folder);
    return;
  }
  if (kind == "SysSetupRewrite") {
    // Every screen's brightness changed in the one SysSetup there is.
    std::int32_t last = 0, current = 0;
    TScreenTable table{};
    LoadScreenSetup(folder, last, current, table);
    for (std::int32_t i = 0; i <= last; ++i)
      table[static_cast<std::size_t>(i)].bytes[ScreenField::Brightness] ^= 0x5A;
    SaveScreenSetup(folder, last, current, table);
    return;
  }
  if (kind == "SysSetup" || kind == "SysSetupOverUndo") {
    SaveScreenSetup(folder, kScreenSlots - 1, 5, Table(0x80));
  } else if (kind == "SysSetupRecord") {
    // Record 10 lies across the first 4 KB boundary of the file.
    TScreenTable table = Table(0x10);
    table[10].bytes.fill(0xEE);
    GiveASize(table[10]);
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
  } else {
    throw std::invalid_argument("kind");
  }
}
