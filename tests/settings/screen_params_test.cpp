/*
 * Exercises the screen-parameter cascade. ApplyPresetEdit takes a stored TScreenRecord, one dialog
 * edit and a PresetContext holding the screen count, and returns a normalised record. Each case
 * checks that record, then passes it through NormaliseScreenRecord and requires nothing to change.
 * Screen and Settled build input records with per-model defaults; Settled also fills the derived
 * fields, so a plain look must return the record byte for byte. The remaining tests cover the
 * ranges, lists and visibility from DescribeScreenParams, the bytes RewriteParameterFile writes,
 * and ShowScreenParams' prompt and SysSetup output.
 */
#include "settings/screen_params.h"

#include <gtest/gtest.h>

#include <functional>

#include "editor/work_files.h"
#include "platform/gbk.h"
#include "support/temp_program_folder.h"

namespace {

// Starts from DefaultScreenRecord and sets memory and divider code by model. Model 4 gets 2048 KB
// and code 1, model 1 gets code 4, model 0 code 2, and any other model code 4; every model except
// 4 gets 512 KB.
TScreenRecord Screen(int model, int w, int h, std::uint8_t comm = kCommRS485) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetModel(static_cast<std::uint8_t>(model));
  r.SetWidth(w);
  r.SetHeight(h);
  r.SetCommType(comm);
  r.SetMemoryKB(model == 4 ? 2048 : 512);
  r.SetDividerCode(model == 4 ? 1 : model == 1 ? 4 : model == 0 ? 2 : 4);
  return r;
}

// One table row: a label for SCOPED_TRACE, the starting record, the edit to apply, the screen
// count put into PresetContext, and a callback holding the expectations for the returned record.
struct CascadeCase {
  const char* what;
  TScreenRecord start;
  PresetEdit edit;
  int screens;
  std::function<void(const TScreenRecord&)> check;
};

// Value and text default to 0 and empty, which is what Refresh, Select and Model edits pass when
// the control carries no number or text.
PresetEdit Edit(PresetControl c, int value = 0, std::string text = {}) {
  return {c, value, std::move(text)};
}

TEST(ScreenParamsCascade, EditsComeBackNormalised) {
  // Prepared records whose one odd field each case then expects the cascade to correct or keep,
  // such as a network screen with port 0.
  TScreenRecord net = Screen(2, 256, 128, kCommNetwork);
  net.SetPort(0);
  TScreenRecord model1Fast = Screen(1, 256, 128);
  model1Fast.SetBaudRate(115200);
  TScreenRecord rowPlus1 = Screen(2, 256, 128);
  rowPlus1.SetDividerCode(22);
  TScreenRecord model4Row = Screen(4, 256, 128);
  model4Row.SetDividerCode(49);  // divider 4, row order "+2"
  TScreenRecord model0Divider8 = Screen(0, 256, 128);
  model0Divider8.SetDividerCode(8);
  // temperature0 copies temperature1 and changes only the model, so the two temperature cases
  // differ by model alone.
  TScreenRecord temperature1 = Screen(1, 256, 128);
  temperature1.SetHasTemperature(1);
  TScreenRecord temperature0 = temperature1;
  temperature0.SetModel(0);
  // A 16-row screen with the main area switched off; the height edit to 48 must switch it back on.
  TScreenRecord noMain = Screen(2, 256, 16);
  noMain.SetHasMainArea(0);
  TScreenRecord bare = Screen(2, 256, 128);
  bare.SetIPAddress("");
  bare.SetPort(0);

  const std::vector<CascadeCase> cases = {
      {"width 32 shows and stores 64", Screen(2, 32, 128), Edit(PresetControl::Refresh), 1,
       [](const TScreenRecord& r) {
         // Width 32 is raised to 64 in both the full and main width, and Changed is set because
         // the stored value moved.
         EXPECT_EQ(r.Width(), 64);
         EXPECT_EQ(r.MainWidth(), 64);
         EXPECT_EQ(r.Changed(), 1);
       }},
      {"port 0 of a network screen becomes 1024", net, Edit(PresetControl::Refresh), 1,
       [](const TScreenRecord& r) { EXPECT_EQ(r.Port(), 1024); }},
      {"height above the pixel limit steps down", Screen(0, 2048, 48), Edit(PresetControl::Height, 64), 1,
       [](const TScreenRecord& r) {
         // On model 0, 2048 x 64 = 131072 is over the 126976-pixel limit quoted below, so the
         // height steps back to 48 (2048 x 48 = 98304).
         EXPECT_EQ(r.Height(), 48);
         EXPECT_EQ(r.Width(), 2048);
       }},
      {"width above the pixel limit steps down", Screen(2, 1024, 128), Edit(PresetControl::Width, 1040), 1,
       [](const TScreenRecord& r) { EXPECT_EQ(r.Width(), 1024); }},
      {"model 4 beyond 256 rows keeps 1024 columns", Screen(4, 2048, 256), Edit(PresetControl::Height, 272),
       1,
       [](const TScreenRecord& r) {
         EXPECT_EQ(r.Height(), 272);
         EXPECT_EQ(r.Width(), 1024);
       }},
      {"narrowing a screen a model change left steps to the limit", Screen(0, 1024, 512),
       Edit(PresetControl::Width, 1008), 1,
       [](const TScreenRecord& r) {
         EXPECT_EQ(r.Width(), 240);  // 240 x 512 = 122880; 256 x 512 is over 126976
         EXPECT_EQ(r.Height(), 512);
         EXPECT_EQ(r.Changed(), 1);
       }},
      {"lowering its height steps the height", Screen(0, 1024, 512), Edit(PresetControl::Height, 496), 1,
       [](const TScreenRecord& r) {
         // 1024 x 496 is far over the limit, so the height steps down to the first multiple of 16
         // that fits: 1024 x 112 = 114688, while 1024 x 128 = 131072 is too many.
         EXPECT_EQ(r.Width(), 1024);
         EXPECT_EQ(r.Height(), 112);
       }},
      {"the width arrow stops at 2048 below model 4", Screen(2, 2048, 16), Edit(PresetControl::Width, 2064),
       1,
       [](const TScreenRecord& r) {
         // The arrow past 2048 on model 2 is refused outright, so the record and its Changed flag
         // stay as they were.
         EXPECT_EQ(r.Width(), 2048);
         EXPECT_EQ(r.Changed(), 0);
       }},
      {"and only lowers a wider one", Screen(2, 4096, 16), Edit(PresetControl::Width, 4112), 1,
       [](const TScreenRecord& r) { EXPECT_EQ(r.Width(), 4096); }},
      {"model 4 width over a million pixels", Screen(4, 1024, 512), Edit(PresetControl::Width, 4096), 1,
       [](const TScreenRecord& r) {
         // Both dimensions change here: the edit to 4096 comes back as 2048 x 256.
         EXPECT_EQ(r.Width(), 2048);
         EXPECT_EQ(r.Height(), 256);
       }},
      {"a model change keeps a size the new model's edits can show", Screen(4, 4096, 256),
       Edit(PresetControl::Model, 0), 1,
       [](const TScreenRecord& r) {
         // The model edit brings model 0's memory and divider but leaves the size alone, even
         // though it is beyond model 0's pixels.
         EXPECT_EQ(r.Model(), 0);
         EXPECT_EQ(r.Width(), 4096);  // beyond model 0's pixels: the user's to narrow
         EXPECT_EQ(r.Height(), 256);
         EXPECT_EQ(r.MemoryKB(), 1024);
         EXPECT_EQ(r.DividerCode(), 2);
         EXPECT_EQ(r.Changed(), 1);
       }},
      {"model 3 holds 256 rows at most", Screen(4, 1024, 512), Edit(PresetControl::Model, 3), 1,
       [](const TScreenRecord& r) {
         // Model 3 caps the height at 256, and the main height follows it.
         EXPECT_EQ(r.Height(), 256);
         EXPECT_EQ(r.MainHeight(), 256);
       }},
      {"model 4 gets an address and a port", bare, Edit(PresetControl::Model, 4), 1,
       [](const TScreenRecord& r) {
         // With the address emptied and the port at 0, the switch to model 4 fills in both,
         // together with model 4's memory size.
         EXPECT_EQ(r.IPAddress(), "192.168.0.175");
         EXPECT_EQ(r.Port(), 1026);
         EXPECT_EQ(r.MemoryKB(), 2048);
       }},
      {"selecting a model-0 screen restores divider 2", model0Divider8, Edit(PresetControl::Select), 1,
       [](const TScreenRecord& r) {
         // A Select re-applies model 0's fixed divider code 2, yet this does not count as a
         // change.
         EXPECT_EQ(r.DividerCode(), 2);
         EXPECT_EQ(r.Changed(), 0);
       }},
      {"a rate the model lacks becomes 9600", model1Fast, Edit(PresetControl::Refresh), 1,
       [](const TScreenRecord& r) { EXPECT_EQ(r.BaudRate(), 9600); }},
      {"model 2 divider returns the row order to normal", rowPlus1, Edit(PresetControl::Divider, 2), 1,
       [](const TScreenRecord& r) { EXPECT_EQ(r.DividerCode(), 8); }},
      {"model 4 divider keeps the row order", model4Row, Edit(PresetControl::Divider, 2), 1,
       [](const TScreenRecord& r) { EXPECT_EQ(r.DividerCode(), 51); }},
      {"row order adds to the divider", Screen(2, 256, 128), Edit(PresetControl::RowOrder, 2), 1,
       [](const TScreenRecord& r) { EXPECT_EQ(r.DividerCode(), 36); }},
      {"RS232 is refused beside another screen", Screen(2, 256, 128), Edit(PresetControl::SendType, 0), 2,
       [](const TScreenRecord& r) { EXPECT_EQ(r.CommType(), kCommRS485); }},
      {"serial with one screen is RS232", net, Edit(PresetControl::SendMode, 0), 1,
       [](const TScreenRecord& r) { EXPECT_EQ(r.CommType(), kCommRS232); }},
      {"serial with two screens is RS485", Screen(0, 256, 128, kCommNetwork),
       Edit(PresetControl::SendMode, 0), 2,
       [](const TScreenRecord& r) {
         // Two screens force RS485 instead of RS232, and on model 0 that also clears timed power.
         EXPECT_EQ(r.CommType(), kCommRS485);
         EXPECT_EQ(r.TimedPowerEnabled(), 0);  // no timed power on model 0 over RS485
       }},
      {"network lifts the port", Screen(2, 256, 128), Edit(PresetControl::SendMode, 1), 1,
       [](const TScreenRecord& r) {
         EXPECT_EQ(r.CommType(), kCommNetwork);
         EXPECT_EQ(r.Port(), 1024);
       }},
      {"port name without digits stores nothing", Screen(2, 256, 128), Edit(PresetControl::ComPort, 0, "COM"),
       1, [](const TScreenRecord& r) { EXPECT_EQ(r.ComPort(), 1); }},
      {"port name with digits", Screen(2, 256, 128), Edit(PresetControl::ComPort, 0, "COM12"), 1,
       [](const TScreenRecord& r) { EXPECT_EQ(r.ComPort(), 12); }},
      {"temperature band on model 1", temperature1, Edit(PresetControl::Refresh), 1,
       [](const TScreenRecord& r) {
         // The temperature band takes 16 rows from the main area (128 to 112) and sets layout code
         // 3; on model 0 the main height stays 128.
         EXPECT_EQ(r.MainHeight(), 112);
         EXPECT_EQ(r.LayoutCode(), 3);
       }},
      {"no temperature band on model 0", temperature0, Edit(PresetControl::Select), 1,
       [](const TScreenRecord& r) { EXPECT_EQ(r.MainHeight(), 128); }},
      {"a screen above 32 rows has a main area", noMain, Edit(PresetControl::Height, 48), 1,
       [](const TScreenRecord& r) {
         EXPECT_EQ(r.HasMainArea(), 1);
         EXPECT_EQ(r.MainHeight(), 48);
       }},
      {"pages follow the colour mode", Screen(1, 256, 128), Edit(PresetControl::ColourMode, 1), 1,
       [](const TScreenRecord& r) {
         // Colour-mode index 1 is stored as mode 2, and the page count is recomputed to 56.
         EXPECT_EQ(r.ColourMode(), 2);
         EXPECT_EQ(r.MaxPages(), 56);
         EXPECT_EQ(r.Changed(), 1);
       }},
      {"memory is no hardware change", Screen(0, 256, 128), Edit(PresetControl::Memory, 1), 1,
       [](const TScreenRecord& r) {
         // Memory index 1 stores 1024 KB on model 0 without setting Changed.
         EXPECT_EQ(r.MemoryKB(), 1024);
         EXPECT_EQ(r.Changed(), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The screen count in the context decides the RS232/RS485 choice and the add/remove rules.
    const PresetContext context{c.screens};
    const TScreenRecord out = ApplyPresetEdit(c.start, c.edit, context);
    c.check(out);
    // What the dialog shows is what is stored: showing it again changes nothing.
    EXPECT_EQ(NormaliseScreenRecord(out, context), out);
  }
}

// Records beyond their model's pixel limit, as a model change or an
// imported backup leaves them, with their derived fields as the dialog
// computes them: a look at one must give it back byte for byte.
TScreenRecord Settled(int model, int w, int h, int pages) {
  // Main width and height equal the full size, and the page count is the value the dialog would
  // derive, so Select and Refresh have nothing to adjust.
  TScreenRecord r = Screen(model, w, h);
  r.SetMainWidth(w);
  r.SetMainHeight(h);
  r.SetMaxPages(pages);
  if (model == 0) r.SetTimedPowerEnabled(0);  // model 0 has no timed power over RS485
  if (model == 4) {
    // Model 4 receives the same address and port a model-4 edit fills in, so a look leaves them as
    // they are.
    r.SetIPAddress("192.168.0.175");
    r.SetPort(1026);
  }
  return r;
}

// For each record, both Select and Refresh with two screens must return it unchanged with Changed
// 0. The view's maxima must also cover the stored size, so the edit controls can display a size
// beyond the model's pixel limit.
TEST(ScreenParamsCascade, ALookChangesNothingBeyondTheModelsLimits) {
  const struct {
    const char* what;
    TScreenRecord record;
  } looks[] = {
      {"model 0 at 1024 x 512", Settled(0, 1024, 512, 6)},
      {"model 2 at 4096 x 16", Settled(2, 4096, 16, 26)},
      {"model 3 at 1024 x 512", Settled(3, 1024, 512, 7)},
      {"model 4 at 4096 x 512", Settled(4, 4096, 512, 7)},
  };
  for (const auto& look : looks) {
    SCOPED_TRACE(look.what);
    for (const PresetControl c : {PresetControl::Select, PresetControl::Refresh}) {
      const TScreenRecord out = ApplyPresetEdit(look.record, Edit(c), {2});
      EXPECT_EQ(out, look.record);
      EXPECT_EQ(out.Changed(), 0);
    }
    const PresetView v = DescribeScreenParams(look.record, 0, {2});
    EXPECT_EQ(v.width, look.record.Width());
    EXPECT_EQ(v.height, look.record.Height());
    EXPECT_GE(v.widthMax, v.width) << "the edit can show it";
    EXPECT_GE(v.heightMax, v.height);
  }
  // For ordinary single-screen records, model 2's width maximum is 2048 and model 3's height
  // maximum is 256.
  EXPECT_EQ(DescribeScreenParams(Settled(2, 1024, 64, 6), 0, {1}).widthMax, 2048);
  EXPECT_EQ(DescribeScreenParams(Settled(3, 1024, 64, 6), 0, {1}).heightMax, 256);
}

TEST(ScreenParamsCascade, ModelFourToZeroAndBackKeepsTheSize) {
  const PresetContext one{1};
  const TScreenRecord start = Settled(4, 1024, 512, 31);
  const TScreenRecord zero = ApplyPresetEdit(start, Edit(PresetControl::Model, 0), one);
  EXPECT_EQ(zero.Width(), 1024);
  EXPECT_EQ(zero.Height(), 512);
  EXPECT_EQ(zero.MemoryKB(), 1024);
  EXPECT_EQ(zero.DividerCode(), 2);
  // Page counts follow the model: 14 under model 0, and 31 again after returning to model 4.
  EXPECT_EQ(zero.MaxPages(), 14);
  EXPECT_EQ(zero.Changed(), 1);
  // Shown under model 0 it stays as it is.
  TScreenRecord seen = zero;
  // Clearing Changed leaves a record that should be stable under model 0, so a Select must give it
  // back unchanged.
  seen.SetChanged(0);
  EXPECT_EQ(ApplyPresetEdit(seen, Edit(PresetControl::Select), one), seen);
  // Applied to zero, which still has Changed 1; the size must survive the return to model 4.
  const TScreenRecord back = ApplyPresetEdit(zero, Edit(PresetControl::Model, 4), one);
  EXPECT_EQ(back.Width(), 1024);
  EXPECT_EQ(back.Height(), 512);
  EXPECT_EQ(back.MemoryKB(), 2048);
  EXPECT_EQ(back.DividerCode(), 2) << "model 4 sets no divider of its own";
  EXPECT_EQ(back.MaxPages(), 31);
  // The width edit reaches 4096 on every model: a wide screen keeps its width
  // through model 0 and back.
  const TScreenRecord wide = ApplyPresetEdit(Settled(4, 4096, 256, 31), Edit(PresetControl::Model, 0), one);
  EXPECT_EQ(wide.Width(), 4096);
  EXPECT_EQ(wide.Height(), 256);
  const TScreenRecord wideBack = ApplyPresetEdit(wide, Edit(PresetControl::Model, 4), one);
  EXPECT_EQ(wideBack.Width(), 4096);
  EXPECT_EQ(wideBack.Height(), 256);
}

// Surrounding spaces and tabs are trimmed; the inner space of the name stays.
TEST(ScreenParamsCascade, NameIsTrimmedAndCutOnACharacter) {
  const PresetContext one{1};
  EXPECT_EQ(ApplyPresetEdit(Screen(2, 256, 128), Edit(PresetControl::Name, 0, "  Hall B \t"), one).Name(),
            "Hall B");
  std::string longName = "ab";
  // Each character is two bytes in GBK, so the name is 2 + 150 x 2 = 302 bytes. Cutting at 254
  // keeps "ab" plus 126 whole characters.
  for (int i = 0; i < 150; ++i) longName += Utf8ToGbk("显");
  const std::string stored =
      ApplyPresetEdit(Screen(2, 256, 128), Edit(PresetControl::Name, 0, longName), one).Name();
  EXPECT_EQ(stored.size(), 254u);  // a 255th byte would split a character
  EXPECT_EQ(stored, longName.substr(0, 254));
}

// Model 7 is not a known model: a width edit returns the record untouched and the view reports
// known as false. A later edit to model 2 does normalise it, raising width 32 to 64.
TEST(ScreenParamsCascade, UnknownModelIsLeftAlone) {
  TScreenRecord r = Screen(2, 32, 128);
  r.SetModel(7);
  EXPECT_EQ(ApplyPresetEdit(r, Edit(PresetControl::Width, 512), {1}), r);
  EXPECT_FALSE(DescribeScreenParams(r, 0, {1}).known);
  EXPECT_EQ(ApplyPresetEdit(r, Edit(PresetControl::Model, 2), {1}).Width(), 64);
}

TEST(ScreenParamsView, ShowsTheModelsListsAndFigures) {
  // Refresh first, so the view below describes a normalised model-4 network record with two
  // screens.
  TScreenRecord r = ApplyPresetEdit(Screen(4, 256, 128, kCommNetwork), Edit(PresetControl::Refresh), {2});
  const PresetView v = DescribeScreenParams(r, 5, {2});
  EXPECT_EQ(v.dividerItems.size(), 5u);
  EXPECT_EQ(v.rowOrderItems.size(), 4u);
  EXPECT_EQ(v.memoryItems.size(), 3u);
  EXPECT_FALSE(v.memoryEnabled);
  EXPECT_TRUE(v.scanTabVisible);
  EXPECT_TRUE(v.networkTabVisible);
  EXPECT_FALSE(v.networkGroupVisible);
  EXPECT_FALSE(v.connectVisible);
  EXPECT_TRUE(v.removeEnabled);
  EXPECT_EQ(v.addressSwitches, "101000");
  EXPECT_EQ(v.frequencyText, "扫描点频：10MHz");

  // A single model-0 RS232 screen: adding and removing are both disabled, the send type index is
  // 0, memory is labelled RAM and the row-order control is hidden.
  const PresetView rs232 = DescribeScreenParams(Screen(0, 256, 128, kCommRS232), 0, {1});
  EXPECT_FALSE(rs232.addEnabled);
  EXPECT_FALSE(rs232.removeEnabled);
  EXPECT_EQ(rs232.sendTypeIndex, 0);
  EXPECT_EQ(rs232.memoryLabel, "RAM");
  EXPECT_FALSE(rs232.rowOrderVisible);
}

// The fixture supplies folder_, prompter_ and the WriteFile/ReadFile helpers used on that folder.
class ParameterFileTest : public TempProgramFolderTest {};

TEST_F(ParameterFileTest, RewriteKeepsAddressAndLengthByteAndFollowsTheModel) {
  // Screen index 1 is written to SetPIng2, and this file's first and third bytes must survive each
  // rewrite.
  WriteFile("SetPIng2", Bytes{0x07, 0xC0, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0x55});
  TScreenRecord r = Screen(4, 512, 256);
  r.SetScanMode(2);
  r.SetDataFlowPattern(3);
  r.SetDataFlow(1);
  ASSERT_TRUE(RewriteParameterFile(folder_, 1, r));
  // The model-4 image carries three more bytes, equal to the scan mode, data flow pattern and data
  // flow set above. The model-1 rewrite below drops them, so the file length follows the model.
  EXPECT_EQ(ReadFile("SetPIng2"),
            (Bytes{0x07, 0xC1, 0x09, 0x02, 0x00, 0x01, 0x00, 0x01, 0x01, 0x04, 0xFF, 2, 3, 1, 0xAA}));
  r.SetModel(1);
  r.SetDividerCode(6);
  r.SetMemoryKB(1024);
  ASSERT_TRUE(RewriteParameterFile(folder_, 1, r));
  EXPECT_EQ(ReadFile("SetPIng2"),
            (Bytes{0x07, 0xC0, 0x09, 0x02, 0x00, 0x01, 0x00, 0x01, 0x06, 0x02, 0xFF, 0xAA}));
}

TEST_F(ParameterFileTest, MissingFileIsReportedAndSysSetupStillWritten) {
  TScreenTable table{};
  table[0] = Screen(2, 32, 128);
  // Five bytes is too short, so ShowScreenParams reports the file as missing and leaves it
  // unwritten.
  WriteFile("SetPIng1", Bytes(5, 0));  // too short
  const PresetView v = ShowScreenParams(table, 0, 0, 0, folder_, prompter_);
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, kParameterFileMissing);
  EXPECT_EQ(prompter_.Messages()[0].title, "提示");
  EXPECT_EQ(ReadFile("SetPIng1").size(), 5u);
  // The width is still normalised from 32 to 64, both in the returned view and in the caller's
  // table.
  EXPECT_EQ(v.width, 64);
  EXPECT_EQ(table[0].Width(), 64);
  const Bytes setup = ReadFile("SysSetup");
  ASSERT_EQ(setup.size(), 4 + kScreenRecordSize);
  // SysSetup holds a 4-byte head followed by the record, so field offsets are read relative to
  // byte 4 as little-endian 32-bit values.
  EXPECT_EQ(GetI32LE(setup, 4 + ScreenField::Width), 64);
}

}  // namespace
