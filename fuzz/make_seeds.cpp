// Writes the seed corpus of the fuzz programs (fuzz/corpus/<name>/) with the
// program's own writers, so the fuzzers start from files the program makes.
// Run once after a format changes: make_seeds <repository>/fuzz/corpus
#include <filesystem>
#include <fstream>
#include <iostream>

#include "editor/clock_area.h"
#include "editor/main_file_list.h"
#include "editor/page_codec.h"
#include "editor/page_file.h"
#include "editor/screen_table.h"
#include "editor/time_areas.h"
#include "editor/work_files.h"
#include "fuzz/fuzz_support.h"
#include "link/command_frame.h"
#include "platform/gbk.h"
#include "platform/hidden_files.h"
#include "platform/ini_file.h"
#include "platform/rtf_reader.h"
#include "platform/rtf_writer.h"
#include "settings/brightness.h"
#include "settings/timed_power.h"
#include "tools/table_file.h"

namespace fs = std::filesystem;

namespace {

fs::path root;

void Seed(const std::string& target, const std::string& name, std::initializer_list<std::uint8_t> prefix,
          std::span<const std::uint8_t> body) {
  fs::create_directories(root / target);
  std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
  for (std::uint8_t b : prefix) out.put(static_cast<char>(b));
  out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}
void Seed(const std::string& target, const std::string& name, std::initializer_list<std::uint8_t> prefix,
          std::string_view body) {
  Seed(target, name, prefix, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A Windows bitmap as paint programs write one: file and info headers, a
// palette of `colours` entries (blue, green, red, 0) for up to 8 bits per
// pixel, then `pixels` (rows bottom up, each padded to 4 bytes, or an RLE
// stream for compression 1).
Bytes BmpOf(int width, int height, int bits, int compression, int colours, const Bytes& pixels) {
  Bytes palette;
  for (int i = 0; i < colours; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 255 / std::max(colours - 1, 1));
    palette.insert(palette.end(),
                   {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(i % 2 * 255), 0});
  }
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(palette.size());
  Bytes b{'B', 'M'};
  Put32(b, offset + static_cast<std::uint32_t>(pixels.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(bits));
  Put32(b, static_cast<std::uint32_t>(compression));
  Put32(b, static_cast<std::uint32_t>(pixels.size()));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, static_cast<std::uint32_t>(colours));
  Put32(b, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Uncompressed rows of a pattern: `width` pixels of `bits` each.
Bytes RowsOf(int width, int height, int bits) {
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  Bytes rows(stride * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 29 + i / stride * 7);
  return rows;
}

TScreenRecord Screen(int model, int colourMode) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetModel(static_cast<std::uint8_t>(model));
  r.SetColourMode(colourMode);
  r.SetName(Utf8ToGbk("门口"));
  r.SetIPAddress("127.0.0.1");
  return r;
}

// A page-data file of two pages, the second the time page.
Bytes ImfOf(const PageFormat& format, const TScreenRecord& rec) {
  PageDataFile f = PageDataFile::NewMainArea(1, rec, PageSize(format));
  auto page = f.AppendPage({3, 255, 4, 5});
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i * 37);
  f.AppendPage(kTimePageEntry);
  return f.ToBytes();
}

// The undo file of a patch lives only while the patch is made: the writers'
// step observer copies it as a seed the moment it is on disk, after the
// fuzzer's two bytes (its identity written in, the file's size).
std::string g_undoSeed;
std::uint8_t g_undoFileSize = 0;

}  // namespace

void OnWriteStep(WriteStep step) {
  if (step != WriteStep::UndoKept || g_undoSeed.empty()) return;
  Seed("undo", g_undoSeed, {0x01, g_undoFileSize}, FuzzFolder().ReadAll(".SetPIng1.undo"));
  g_undoSeed.clear();
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds <corpus folder>\n";
    return 2;
  }
  root = argv[1];
  const WorkFolder& folder = FuzzFolder();

  // SysSetup with two screens.
  TScreenTable table{};
  table[0] = Screen(2, 1);
  table[1] = Screen(4, 2);
  table[1].SetName(Utf8ToGbk("大厅显示屏"));
  SaveScreenSetup(folder, 1, 1, table);
  Seed("sys_setup", "two_screens", {}, folder.ReadAll(kSysSetupName));

  // Page data: pick 0 is model 0, one colour, 8 x 16; pick 0x4C model 4,
  // two colours, 16 x 16.
  const Bytes imf0 = ImfOf({0, 1, 0, 0, 8, 16}, Screen(0, 1));
  const Bytes imf4 = ImfOf({4, 2, 0, 0, 16, 16}, Screen(4, 2));
  Seed("imf", "model0", {0x00}, imf0);
  Seed("imf", "model4", {0x4C}, imf4);

  // The file tree, with the data file's head before it.
  MainFileList list;
  list.files.push_back({Utf8ToGbk("C:\\文档\\通知.rtf"), kImageRichText, {MainPageNode::Plain(1)}});
  list.files.push_back({"D:\\pics\\logo.bmp", kImageBitmap, {MainPageNode::Time(2)}});
  Seed("lis", "two_files", {static_cast<std::uint8_t>(imf0.size() - 1)},
       std::string(imf0.begin(), imf0.end()) + list.ToLis());

  // Count-time areas.
  TimeAreaSlots slots;
  const LocalDateTime now = LocalDateTime::Of(2026, 12, 16, 3, 0, 0);
  slots[1] = MakeTimeArea({1, 1, false, CountUnit::None, 1, 0, 0, now}, now).record;
  slots[2] = MakeTimeArea({1, 2, true, CountUnit::Day, 2, 8, 16, LocalDateTime::Of(2027, 1, 1, 0, 0, 0)}, now)
                 .record;
  const Bytes signTime = BuildSignTimeFile(1, slots, {Utf8ToGbk("宋体"), 12});
  Seed("sign_time", "two_areas", {}, signTime);

  // Clock and temperature files of models 0, 2 and 4.
  const Bytes clock0 = BuildClockFile(0, Screen(0, 1), now, 0x13, 1);
  const Bytes clock2 = BuildClockFile(0, Screen(2, 2), now, 0x21, 2);
  const Bytes clock4 = BuildModel4ClockPacket(
      0, Screen(4, 2), Model4ClockChoice{{true, 1, 1}, {true, 0, 2}, {true, 2, 0}}, now);
  const Bytes temperature = BuildTemperatureFile(Screen(2, 2), 0, {1, 1, BandAlignment::Centre});
  Seed("set_time", "clock0", {0x00}, clock0);
  Seed("set_time", "clock2", {0x12}, clock2);
  Seed("set_time", "clock4", {0x14}, clock4);
  Seed("set_time", "temperature2", {0x12}, temperature);

  // The senders: pick (model, comm type), sender, file.
  Seed("senders", "main_serial", {0x02, 0}, imf0);
  Seed("senders", "main_net4", {0x04 | 0x10, 0}, imf4);
  Seed("senders", "subtitle_net", {0x03 | 0x10, 1}, imf0);
  Seed("senders", "clock", {0x02, 2}, clock2);
  Seed("senders", "clock_temperature", {0x02, 3}, clock2);
  Seed("senders", "temperature", {0x02, 4}, temperature);
  Seed("senders", "sign_time", {0x04, 5}, signTime);
  Seed("senders", "screen_params", {0x02, 6}, ScreenParameterFrame(Screen(2, 1)));
  Seed("senders", "count_time", {0x03, 8}, signTime);

  // Replies of a model-4 card: frame length - 1, frame, then reads
  // (control byte, length - 1, bytes): the card's address in two pieces.
  for (const auto& [name, frame] : {std::pair{"lock", LockFrame(4, 1, 3)},
                                    std::pair{"readdress", SetNetAddressFrame(1, {192, 168, 1, 9}, 5000)}}) {
    Bytes s{static_cast<std::uint8_t>(frame.size() - 1)};
    s.insert(s.end(), frame.begin(), frame.end());
    s.insert(s.end(), {0, 1, 127, 0, 0, 0, 1, 1});
    Seed("net_reply", name, {}, std::span<const std::uint8_t>(s));
  }

  // The TCP link of models 0 to 3: two models, then an exchange (screen,
  // opcode, reply, frame length - 1, frame), the echo, the reply.
  {
    const Bytes frame = LockFrame(2, 1, 3);
    Bytes s{2, 3, 0, 11, 0x5A, static_cast<std::uint8_t>(frame.size() - 1)};
    s.insert(s.end(), frame.begin(), frame.end());
    s.insert(s.end(), {4, 0, 1, 4, 0, 0x5A, 1});
    Seed("net_link", "lock", {}, std::span<const std::uint8_t>(s));
  }

  // A serial transfer: window, address, extra, lock value, frame, selected
  // model, then the answers (control byte, length - 1, bytes).
  {
    const Bytes frame = LockFrame(1, 1, 3);
    Bytes s{1, 0, 0x11, 3, static_cast<std::uint8_t>(frame.size() - 1)};
    s.insert(s.end(), frame.begin(), frame.end());
    s.insert(s.end(), {1, 0, 0, 1, 0, 0, 1});
    Seed("serial_reply", "lock", {}, std::span<const std::uint8_t>(s));
  }

  // Table files: a new grid as the editor makes it.
  Seed("bls", "new_grid", {}, TableDocument().Serialize());

  // Rich text as the writing pad writes it, and as others write it.
  RtfDocument doc = ReadPlainText(Utf8ToGbk("第一行\r\n second line"));
  doc.paragraphs[0].runs[0].format.bold = true;
  doc.paragraphs[0].align = RtfAlign::Centre;
  Seed("rtf", "pad", {7}, WriteRtf(doc));
  Seed("rtf", "office", {16},
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1 "
       "Arial;}}"
       "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator x;}\\uc1\\pard\\qc\\sl360\\slmult1"
       "\\cf1\\f0\\fs24\\'d6\\'d0\\u25991?\\b\\i\\ul x\\ul0{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par"
       "{\\pict\\pngblip 89504e47}\\tab\\line end\\par}");
  Seed("rtf", "plain", {3}, Utf8ToGbk("纯文本\r\n两行"));
  // The same laid out into pages. The first bytes pick the sign (width
  // 8 * (1 + (b0 + 256 * b1) % 512), height 16 * (1 + b2 % 32)), then draw
  // (bit 0), streamed (bit 1) and the page limit (bits 2-3), the reader's
  // chunk and the size of the pieces a paragraph is cut into.
  Seed("rich_text_layout", "pad", {15, 0, 1, 0x07, 16, 7}, WriteRtf(doc));
  Seed("rich_text_layout", "office", {31, 0, 3, 0x03, 5, 3},
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1 "
       "Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;"
       "\\red0\\green0\\blue0;}\\uc1\\pard\\qc\\sl360\\slmult1\\cf1\\f0\\fs24\\'d6\\'d0\\u25991?\\b\\i\\ul x"
       "\\ul0\\cf2 y\\cf3 z\\cf0\\b0\\i0\\fs48 big\\fs18 small\\par\\pard\\qr\\f1 right\\tab end\\par"
       "{\\pntext\\f2\\'b7\\tab}\\pard\\sl-240\\slmult0 item\\par}");
  Seed("rich_text_layout", "scripts", {11, 0, 1, 0x01, 64, 1},
       Utf8ToGbk("一二三四、Grutatext “你好” 25°C l’arbre ひらがなー ①② ………（六）abc，€100 Müller\t10×20"
                 "\r\n\r\n第二段 Précieuses Привет ΑΘΗΝΑ。"));
  // Blanks past the edge at the largest size, exactly spaced so the line fits.
  Seed("rich_text_layout", "wide_blanks", {7, 0, 1, 0x03, 64, 32},
       "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
       "\\pard\\qc\\sl-240\\slmult0\\f0\\fs3276 " +
           std::string(64, ' ') + "\\fs24 x\\par}");
  // Every run in a colour of its own.
  {
    std::string table, runs;
    for (int i = 0; i < 40; ++i) {
      table += "\\red" + std::to_string(i * 6) + "\\green" + std::to_string(255 - i * 6) + "\\blue7;";
      runs += "\\cf" + std::to_string(i + 1) + (i % 3 ? " ab" : " \\'d6\\'d0 ");
    }
    Seed("rich_text_layout", "colours", {15, 0, 3, 0x01, 64, 9},
         "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
         "\\'cb\\'ce\\'cc\\'e5;}}{\\colortbl ;" +
             table + "}\\pard\\f0\\fs24 " + runs + "\\par}");
  }
  // Signs of the symbol font in the forms Word writes, and letters GBK lacks.
  Seed("rtf", "symbol", {5},
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times;}{\\f1\\froman\\fcharset2 "
       "Symbol;}}\\pard\\f0\\fs24 10 {\\f1 m}m, {\\f1\\u-3999\\'61}=5{\\f1 \\'b0}, "
       "{\\field{\\*\\fldinst {\\f0 SYMBOL 0x57 \\\\f \"Symbol\" \\\\s 12}}{\\fldrslt {\\f1 W}}}, "
       "\\tab\\u8226?Heute \\'d6ffnungszeiten \\u321?\\u243?d\\u378?\\par}");
  // Timed power: the settings file of two complete groups and a checked one
  // without times, and the frame of the same groups (model 2 serial, model 4
  // on the network).
  PowerGroups power;
  power[0] = {true, "08:00", "12:30"};
  power[1] = {true, "13:00", "  :  "};
  power[2] = {true, "18:05", "23:59"};
  Seed("time_on_off", "tme", {0x02}, TmeImage(power));
  Seed("time_on_off", "frame_serial", {0x02}, TimedPowerCommand(1, power));
  Seed("time_on_off", "frame_net4", {0x14}, TimedPowerCommand(1, power));

  // Brightness: the timed mode of screen 1 beside another screen's section.
  LightSettings light;
  light.mode = LightMode::Timed;
  light.level = 9;
  light.groups[1] = {false, {12, 5}, 3};
  {
    IniFile other = IniFile::FromText("");
    other.WriteInteger("1", "iLightMode", 2);
    other.Save(folder, WorkFiles::SetLight(1));
  }
  WriteLightSettings(folder, 0, light);
  Seed("set_light", "timed", {0x00}, folder.ReadAll(WorkFiles::SetLight(1)));
  // Pictures: one of the delivered scan pictures as it stands, and small
  // bitmaps of each depth a paint program saves.
  {
    const fs::path units = root.parent_path().parent_path() / "data" / WorkFiles::kBmpUnitsFolder;
    const Bytes delivered = WorkFolder(units).ReadAll("8-1.bmp");
    Seed("picture", "scan_unit", {0x00}, delivered);
    Seed("picture", "mono", {0x08}, BmpOf(20, 5, 1, 0, 2, RowsOf(20, 5, 1)));
    Seed("picture", "sixteen", {0x4A}, BmpOf(9, 4, 4, 0, 16, RowsOf(9, 4, 4)));
    Seed("picture", "indexed", {0x9C}, BmpOf(7, 3, 8, 0, 256, RowsOf(7, 3, 8)));
    // RLE8: a run of 5, three literal pixels, end of line, end of bitmap.
    Seed("picture", "rle8", {0x03}, BmpOf(8, 2, 8, 1, 4, Bytes{5, 1, 0, 3, 2, 3, 1, 0, 0, 0, 8, 2, 0, 1}));
    Seed("picture", "true_colour", {0xDF}, BmpOf(6, 6, 24, 0, 0, RowsOf(6, 6, 24)));
    // Top-down rows: a negative height.
    Seed("picture", "top_down", {0x61}, BmpOf(4, -3, 32, 0, 0, RowsOf(4, 3, 32)));
  }
  // Undo files: of a patch of a few bytes, and of one of the whole file.
  {
    Bytes file(40);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>('a' + i % 26);
    g_undoFileSize = static_cast<std::uint8_t>(file.size());
    folder.WriteWhole("SetPIng1", file);
    g_undoSeed = "patch";
    folder.PatchAt("SetPIng1", 5, BytesOf("WXYZ"));
    g_undoSeed = "whole";
    folder.PatchAt("SetPIng1", 0, Bytes(file.size(), '#'));
  }
  // Intent files: a page list saved with its pages; a removal's erases,
  // moves (a linked file's link among them), byte patches through a link and
  // a content copied in place; that removal given up.
  {
    using hidden_files::IntentStep;
    std::vector<IntentStep> pair{{IntentStep::Write, "ping1.lis"}, {IntentStep::Write, "Ping1.imf"}};
    pair[0].content = hidden_files::DigestOf(BytesOf("new list"));
    pair[1].content = hidden_files::DigestOf(BytesOf("new pages"));
    Seed("intent", "pair", {}, hidden_files::IntentText(pair));
    std::vector<IntentStep> removal{{IntentStep::EraseAll, "Ping1.imf"},
                                    {IntentStep::EraseExact, "ping1.lis"},
                                    {IntentStep::Write, "Ping1.imf"},
                                    {IntentStep::Copy, "SysSetup"},
                                    {IntentStep::Patch, "Ping1.imf", 12, 2}};
    removal[2].linkText = "../outside/Ping2.imf";
    removal[3].content = hidden_files::DigestOf(BytesOf("new setup"), {{3, 7}});
    removal[4].through = "../outside/Ping2.imf";
    Seed("intent", "removal", {}, hidden_files::IntentText(removal));
    Seed("intent", "given_up", {}, hidden_files::IntentText(removal, true));
  }
  std::cout << "seeds written to " << root << "\n";
  return 0;
}
