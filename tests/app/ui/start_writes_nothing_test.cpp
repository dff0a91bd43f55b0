// A start, and showing each screen and area, changes no work file the user
// did not change: every file keeps its bytes and its time. Only the clock and
// temperature files, which the clock band rewrites as it ticks, are left out.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <filesystem>
#include <map>

#include "app/ui/tfrm_time.h"
#include "editor/clock_area.h"
#include "editor/main_file_list.h"
#include "editor/page_codec.h"
#include "editor/page_file.h"
#include "editor/render/subtitle_render.h"
#include "editor/screen_table.h"
#include "editor/subtitle.h"
#include "editor/time_areas.h"
#include "editor/work_files.h"
#include "main_window_fixture.h"
#include "platform/gbk.h"
#include "settings/brightness.h"
#include "settings/timed_power.h"

namespace {

namespace fs = std::filesystem;

// One file's bytes and last write time; the defaulted equality compares both.
struct Stored {
  Bytes bytes;
  fs::file_time_type time;
  bool operator==(const Stored&) const = default;
};
using Snapshot = std::map<std::string, Stored>;

// Keys each regular file by its path relative to the folder, so files in the documents folder
// appear with that prefix; folders themselves are not recorded, so a new empty folder goes
// unnoticed.
Snapshot Take(const fs::path& dir) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      s[fs::relative(e.path(), dir).string()] = {ReadFileAt(e.path()), fs::last_write_time(e.path())};
  return s;
}

// A prefix match, so every screen's clock and temperature files are excluded, whatever their
// number.
bool RewrittenByDesign(const std::string& name) {
  return name.starts_with("SetTime") || name.starts_with("Temperature");
}

class StartWritesNothingTest : public MainWindowTest {
 protected:
  // Two screens with every area, and every work file the program keeps for
  // them, written by the program's own writers.
  void WriteEveryWorkFile() {
    // The first screen carries a clock and a subtitle and the second a temperature, so between
    // them every band kind is present.
    TScreenRecord first = NamedScreen("门口", 2);
    first.SetWidth(64);
    first.SetHeight(48);
    first.SetColourMode(2);
    first.SetHasClock(1);
    first.SetHasSubtitle(1);
    TScreenRecord second = NamedScreen("大厅", 4);
    second.SetWidth(64);
    second.SetHeight(32);
    second.SetHasTemperature(1);
    first.SetTimePage(2);
    second.SetTimePage(1);
    for (TScreenRecord* r : {&first, &second}) {
      r->SetHasMainArea(1);
      r->SetMainWidth(r->Width());
      // Each band takes 16 rows off the main area: the first screen is 48 - 16 × 2 = 16 rows, the
      // second 32 - 16 × 1 = 16.
      r->SetMainHeight(r->Height() - 16 * (r->HasClock() + r->HasTemperature() + r->HasSubtitle()));
      r->SetLayoutCode(r->HasSubtitle() ? 1 : 3);
    }
    doc.ScreenTable[0] = first;
    doc.ScreenTable[1] = second;
    SaveScreenSetup(folder_, 1, 0, doc.ScreenTable);
    fs::create_directories(Dir() / WorkFiles::kDocumentsFolder);
    for (const char* name : {WorkFiles::kConfigIni, WorkFiles::kDataFlyToIni})
      fs::copy_file(fs::path(TV_SOURCE_DIR) / "data" / name, Dir() / name);

    // One fixed moment feeds every clock and time-area writer, so the files built from it agree
    // with one another.
    const LocalDateTime now = LocalDateTime::Of(2026, 12, 16, 9, 30, 0);
    for (int i = 0; i < 2; ++i) {
      const TScreenRecord& r = doc.ScreenTable[static_cast<std::size_t>(i)];
      const int n = ScreenNumber(i);
      folder_.WriteWhole(WorkFiles::SetPIng(n), ScreenParameterFrame(r));

      // Page 2 of the first screen is its time page; page 1 of the second,
      // so showing that screen opens the time tool.
      const int timePage = i == 0 ? 2 : 1;
      // Each page is filled with k * 37 + p, truncated to a byte, so the two pages differ: byte 1
      // is 38 on page 1 and 39 on page 2.
      PageDataFile imf = PageDataFile::NewMainArea(n, r, PageSize(MainPageFormat(r)));
      for (int p = 1; p <= 2; ++p) {
        auto page = imf.AppendPage(p == timePage ? kTimePageEntry : ImfPageEntry{3, 0, 4, 5});
        for (std::size_t k = 0; k < page.size(); ++k) page[k] = static_cast<std::uint8_t>(k * 37 + p);
      }
      imf.Save(folder_, WorkFiles::PingImf(n));
      // The list marks the same page as the time page that the page file does, so the two files
      // agree.
      auto node = [&](int p) { return p == timePage ? MainPageNode::Time(p) : MainPageNode::Plain(p); };
      MainFileList list;
      list.files.push_back({Utf8ToGbk("C:\\文档\\通知.rtf"), kImageRichText, {node(1)}});
      list.files.push_back({"D:\\pics\\logo.bmp", kImageBitmap, {node(2)}});
      folder_.WriteWhole(WorkFiles::PingLis(n), list.ToLis());

      // A subtitle whose stored entries the panel's controls cannot show as
      // they are: a scroll entry with a stay, a static one with a speed.
      const std::string text = Utf8ToGbk(i == 0 ? "欢迎光临 welcome" : "静止的字幕");
      SaveTitleText(folder_, n, text);
      SubtitleTextStyle style;
      if (i == 0)
        ConvertSubtitleScroll(folder_, r, n, {16, 0, 5, 3}, text, style);
      else
        ConvertSubtitleStatic(folder_, r, n, {1, 0, 6, 12}, text, style);

      folder_.WriteWhole(WorkFiles::SetTime(n), BuildClockFile(i, r, now, 0x13, 1));
      folder_.WriteWhole(WorkFiles::Temperature(n), BuildTemperatureFile(r, i, {}));
      TimeAreaSlots areas;
      areas[1] = MakeTimeArea({1, 1, false, CountUnit::None, 1, 0, 0, now}, now).record;
      const Bytes signTime = BuildSignTimeFile(n, areas, {Utf8ToGbk("宋体"), 12});
      folder_.WriteWhole(WorkFiles::SignTime(n), signTime);
      // The sign-time file and its send copy get identical bytes.
      folder_.WriteWhole(WorkFiles::SendSignTime(n), signTime);
      PowerGroups power;
      power[0] = {true, "08:00", "12:30"};
      folder_.WriteWhole(WorkFiles::TimeOnOffTme(n), TmeImage(power));
      folder_.WriteWhole(WorkFiles::TimeOnOff(n), TimedPowerCommand(n, power));
      LightSettings light;
      light.level = 9;
      WriteLightSettings(folder_, i, light);
      folder_.WriteWhole(WorkFiles::SetOn(n), Bytes{1, 2, 3});
      folder_.WriteWhole(WorkFiles::SetOff(n), Bytes{4, 5, 6});
    }
    // Long ago: any write, even of the same bytes, gives a new time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    // This runs after every writer above, so no file keeps the time of its own write.
    for (const auto& e : fs::recursive_directory_iterator(Dir()))
      if (e.is_regular_file()) fs::last_write_time(e.path(), old);
  }
};

TEST_F(StartWritesNothingTest, AStartAndShowingEveryScreenAndAreaWriteNoWorkFile) {
  WriteEveryWorkFile();
  const Snapshot before = Take(Dir());
  // A floor on the file count, so that writers which produced too few files fail here rather than
  // leaving the later comparison with little to check.
  ASSERT_GE(before.size(), 30u);

  TFrm_Main& w = Open();
  ASSERT_EQ(w.TreV_Ping->topLevelItemCount(), 2);
  // Each screen node is clicked, then each of its children; the time tool is expected open only
  // after the second screen's node, whose page 1 is its time page.
  for (int screen : {1, 0}) {
    QTreeWidgetItem* node = ScreenNode(screen);
    Click(node);
    EXPECT_EQ(!w.Frm_Time.isNull(), screen == 1) << "the time tool is open on a shown time page";
    for (int k = 0; k < node->childCount(); ++k) Click(node->child(k));
  }
  QApplication::processEvents();
  // The streamed message is only evaluated when the list is not empty.
  EXPECT_TRUE(prompter_.Messages().empty()) << prompter_.Messages()[0].text;

  const Snapshot after = Take(Dir());
  // Bytes and time are checked separately, so a failure says whether content changed or only the
  // write time did.
  for (const auto& [name, stored] : before) {
    if (RewrittenByDesign(name)) continue;
    const auto it = after.find(name);
    ASSERT_NE(it, after.end()) << name << " is gone";
    EXPECT_EQ(it->second.bytes, stored.bytes) << name;
    EXPECT_TRUE(it->second.time == stored.time) << name << " was written";
  }
  // The reverse pass catches files the start created; only the clock and temperature files may be
  // new.
  for (const auto& [name, stored] : after)
    EXPECT_TRUE(before.contains(name) || RewrittenByDesign(name)) << name << " was made";

  // The close saves the table as it was read.
  prompter_.Answer(MsgAnswer::Ok);
  EXPECT_TRUE(w.close());
  EXPECT_EQ(ReadFile("SysSetup"), before.at("SysSetup").bytes);
}

TEST_F(StartWritesNothingTest, ASizeNoCardCanHaveIsReportedAndTheFileKept) {
  TScreenRecord huge = NamedScreen("门口", 2);
  // A width at the largest 32-bit signed value, which no card model can drive, makes the screen
  // table unusable at start.
  huge.SetWidth(2147483647);
  WriteSysSetup({NamedScreen("大厅", 2), huge}, 0);
  const Bytes file = ReadFile("SysSetup");
  TFrm_Main& w = Open();
  // Exactly one error naming the file and screen 2 is expected, not one message per screen.
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].icon, MsgIcon::Error);
  EXPECT_EQ(prompter_.Messages()[0].text,
            "屏幕参数文件 " + folder_.PathOf("SysSetup").string() +
                " 已损坏: 第 2 屏的尺寸 2147483647 x 128 超出所有控制卡型号的范围");
  prompter_.Answer(MsgAnswer::Ok);
  EXPECT_TRUE(w.close());
  // The damaged table is left byte for byte as it was, even after the window closes.
  EXPECT_EQ(ReadFile("SysSetup"), file);
  EXPECT_FALSE(FileExists("SetPIng1")) << "nothing of a default screen was written";
}

}  // namespace
