// Every window and dialog of Tessaview walked as a screen reader walks it:
// each opened the way a user opens it, its controls all named, its list and
// spin boxes named by their captions, and announced as a window.
#include "support/ui/window_walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <map>

#include "app/ui/tfrm_time.h"
#include "main_window_fixture.h"
#include "platform/render/qt_text.h"
#include "settings/ui/tfrm_preset.h"
#include "settings/ui/tpassword_dlg.h"
#include "support/ui/user_input.h"
#include "tools/ui/tfrm_cell_edit.h"
#include "tools/ui/tfrm_para.h"

namespace {

std::string Lines(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& line : list) out += "  " + line + "\n";
  return out;
}

// A screen with every area (a 64 x 16 main area with the
// clock and subtitle bands below it),
// two pages, page 2 its time page.
TScreenRecord FullScreen(int model, std::uint8_t comm) {
  TScreenRecord r = NamedScreen("屏1", model);
  r.SetWidth(64);
  r.SetMainWidth(64);
  r.SetHeight(48);
  r.SetMainHeight(16);
  r.SetColourMode(2);
  r.SetCommType(comm);
  r.SetComPort(1);
  r.SetIPAddress("127.0.0.1");
  r.SetHasMainArea(1);
  r.SetHasClock(1);
  r.SetHasTemperature(1);
  r.SetHasSubtitle(1);
  r.SetTimePage(2);
  return r;
}

class WindowWalkTest : public MainWindowTest {
 protected:
  TFrm_Main& OpenWith(const TScreenRecord& r) {
    WriteSysSetup({r}, 0);
    Bytes f;
    f.reserve(5 + 8 + 2 * 2 * 64 * 16 / 8 + 1);
    f.assign({1, MainAreaCommand(r.Model()), 0, 2, 2});
    for (int p = 0; p < 2; ++p) f.insert(f.end(), {1, static_cast<std::uint8_t>(p == 1 ? 1 : 0), 3, 5});
    f.insert(f.end(), 2 * 2 * 64 * 16 / 8, 0x55);
    f.push_back(0xAA);
    WriteFile("Ping1.imf", f);
    WriteFile("ping1.lis", std::string("D:\\a.rtf\r\n\tPage1\r\n\tTimePage2\r\n"));
    WriteFile("SetPIng1", Bytes{0x01, 0xC1, 0x08, 0x01, 0x00, 0x00, 0x80, 0x01, 0x04, 0x01, 0xFF, 0xAA});
    // With the service button shown: the fullest tool bar.
    WriteFile("Config.ini", std::string("[Main]\r\nShowFPGA=1\r\n"));
    return Open();
  }

  // Walks the modal window `open` brings up (and, inside it, what `inside`
  // opens from there), then closes it.
  template <class D>
  void WalkModal(const std::string& label, const std::function<void()>& open,
                 const std::function<void(D*)>& inside = {}) {
    bool seen = false;
    WhenOpen<D>([&, label](D* d) {
      seen = true;
      Check(label, d);
      if (inside) inside(d);
      d->reject();
    });
    open();
    EXPECT_TRUE(seen) << label << " did not open";
  }

  // What a screen reader misses in the window and what it shows cut.
  void Check(const std::string& label, QWidget* window) {
    QApplication::processEvents();
    auto& list = faults_[label];
    list = AccessibilityFaults(window);
    for (const std::string& cut : CutTexts(window)) list.push_back("cut: " + cut);
  }

  // The faults of each window walked, by its name in the test.
  std::map<std::string, std::vector<std::string>> faults_;
};

TEST_F(WindowWalkTest, EveryWindowOfEachModelIsNamedThroughout) {
  const std::pair<int, std::uint8_t> screens[] = {
      {0, kCommNetwork}, {2, kCommRS232}, {3, kCommNetwork}, {4, kCommNetwork}};
  for (const auto& [model, comm] : screens) {
    SCOPED_TRACE("model " + std::to_string(model));
    faults_.clear();
    TFrm_Main& w = OpenWith(FullScreen(model, comm));
    Check("main window", &w);
    // Each area's property group in turn.
    for (int i = 0; i < ScreenNode(0)->childCount(); ++i) {
      Click(ScreenNode(0)->child(i));
      Check("main window, " + ToUtf8(ScreenNode(0)->child(i)->text(0)), &w);
    }
    // The time page brings up the clock and count-time tool window.
    Click(ScreenNode(0)->child(0));
    ASSERT_GT(w.TrVew_File->topLevelItemCount(), 0);
    w.TrVew_File->setCurrentItem(w.TrVew_File->topLevelItem(0)->child(1));
    ASSERT_TRUE(w.Frm_Time) << "the time page opens the tool window";
    Check("tool window", w.Frm_Time);

    WalkModal<TPasswordDlg>(
        "password prompt", [&] { w.N7Click(); },
        [&](TPasswordDlg* prompt) {
          Type(prompt->Password, "168");
          WalkModal<TFrm_Preset>("parameter dialog", [&] { prompt->OKBtn->click(); });
        });
    WalkModal<QDialog>("timed power", [&] { w.N_TimeONOFFClick(); });
    WalkModal<QDialog>("brightness", [&] { w.N_LightClick(); });
    WalkModal<QDialog>("FPGA", [&] { w.ToolButton1Click(); });
    WalkModal<TFrm_CellEdit>(
        "table editor", [&] { w.ToolButton6Click(); },
        [&](TFrm_CellEdit* e) { WalkModal<TFrmPara>("table properties", [&] { e->ToolButton3Click(); }); });
    WalkModal<QDialog>("writing pad", [&] { w.N9Click(); });
    WalkModal<QDialog>("About box", [&] { w.WMHotKey(); });

    for (const auto& [window, list] : faults_) EXPECT_TRUE(list.empty()) << window << ":\n" << Lines(list);
    window_.reset();
  }
  for (const auto& m : prompter_.Messages()) ADD_FAILURE() << m.title << ": " << m.text;
}

}  // namespace
