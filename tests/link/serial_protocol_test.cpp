// Header frames, waits, answer matching, status texts, record effects and
// the controls a closing send window gives back, per window class.
#include "link/serial_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "link/serial_request.h"
#include "link/transport_table.h"
#include "platform/gbk.h"
#include "support/serial_jobs.h"
#include "support/temp_program_folder.h"

namespace {

using K = SendWindowClass;

// Byte 0 is the card address 3 and byte 1 is the command 0xC2. The single-card header rows copy
// bytes 1 to 3 after the address, and the broadcast rows copy bytes 1 to 4.
const Bytes kMainArea40P = {3, 0xC2, 0x21, 0x02, 0x03, 0x10, 0x20, 0xAA};  // model 0-1 main area
// This is the same frame with command 0xD1. The timing rows count it as area data for models 2-4
// but not for model 1.
const Bytes kMainArea40MN = {3, 0xD1, 0x21, 0x02, 0x03, 0x10, 0x20, 0xAA};
// Lets the header rows check that a frame shorter than the header needs gets 0x00 padding instead
// of a read past its end.
const Bytes kReset40MN = {3, 0xCF, 0x00, 0xAA};  // only four bytes: no F4

// Each row builds a job and compares the whole header. In the model 1 row the header is the
// address twice (3, 3), then frame bytes 1 to 3 (0xC2, 0x21, 0x02), then the low byte of extra
// (3). Broadcast rows instead start 0x55, 0x55, then carry four bytes that follow the job's screen
// (15, 7, 1, 0x21 here), then frame bytes 1 to 4.
TEST(SerialHeader, EachClassBuildsItsFrame) {
  // The name labels a failing row. Only the low byte of extra reaches the header. For the
  // single-card classes, the address fills the first two bytes.
  struct Row {
    const char* name;
    K kind;
    Bytes frame;
    std::int32_t extra;
    std::int32_t address;
    Bytes header;
  };
  // The FPGA row differs from the model 0 row only in its frame. That frame begins 0x55 and a slot
  // byte, and those two bytes become the header in place of the address twice.
  const Row rows[] = {
      {"model 0: the address twice", K::SendComm, kMainArea40P, 3, 3, {3, 3}},
      // The FPGA download: [0x55, slot] announced by the slot, not a second address.
      {"FPGA download: the slot", K::SendComm, {0x55, 0x07, 0x11, 0x22, 0xAA}, 0xBB, 0x55, {0x55, 0x07}},
      {"model 1: head and extra", K::SendComm40P, kMainArea40P, 3, 3, {3, 3, 0xC2, 0x21, 0x02, 3}},
      // Extra keeps its low byte only.
      {"model 1: low byte of extra", K::SendComm40P, kMainArea40P, 0x1FF, 3, {3, 3, 0xC2, 0x21, 0x02, 0xFF}},
      {"model 2: head and extra", K::SendComm40PN, kMainArea40MN, 3, 3, {3, 3, 0xD1, 0x21, 0x02, 0x03}},
      {"models 3-4: head and extra", K::SendComm40MN, kMainArea40MN, 3, 3, {3, 3, 0xD1, 0x21, 0x02, 0x03}},
      // The reset frame has no byte 4: the header gets 0x00 there.
      {"models 3-4: reset without byte 4", K::SendComm40MN, kReset40MN, 0, 3, {3, 3, 0xCF, 0x00, 0xAA, 0x00}},
      {"models 0-1 broadcast",
       K::SendCommGroup,
       kMainArea40P,
       3,
       3,
       {0x55, 0x55, 15, 7, 1, 0x21, 0xC2, 0x21, 0x02, 0x03}},
      {"model 2 broadcast",
       K::SendCommGroup40PN,
       kMainArea40MN,
       3,
       3,
       {0x55, 0x55, 15, 7, 1, 0x21, 0xD1, 0x21, 0x02, 0x03}},
      // Brightness on the model 3-4 broadcast: L, not the frame's 0x0B, in byte 7.
      {"models 3-4 broadcast: brightness",
       K::SendCommGroup40MN,
       {3, 0xC8, 0x0B, 0x01, 0x05, 0xAA},
       0,
       3,
       {0x55, 0x55, 15, 7, 1, 0x21, 0xC8, 0x21, 0x01, 0x05}},
      {"models 3-4 broadcast: reset",
       K::SendCommGroup40MN,
       kReset40MN,
       0,
       3,
       {0x55, 0x55, 15, 7, 1, 0x21, 0xCF, 0x21, 0xAA, 0x00}},
  };
  for (const Row& r : rows) {
    // TestSerialJob fills the screen, the name and the rest with shared defaults, so only the
    // row's fields vary between rows.
    SerialJob job = TestSerialJob(r.kind, r.frame, r.extra, r.address);
    // The row name is streamed into the failure message, so a mismatch says which row broke.
    EXPECT_EQ(BuildSerialHeader(job), r.header) << r.name;
  }
}

// With width 8 the broadcast header's width byte drops below zero and keeps only its low byte,
// 0xFF. Height 16 gives 0x00 in the next byte.
TEST(SerialHeader, NarrowScreenWrapsWidthByte) {
  SerialJob job = TestSerialJob(K::SendCommGroup, kMainArea40P, 1);
  job.screen.width = 8;
  job.screen.height = 16;
  const Bytes h = BuildSerialHeader(job);
  EXPECT_EQ(h[2], 0xFF);
  EXPECT_EQ(h[3], 0x00);
}

// A model 2 header over an empty frame still has six bytes: the default address 3 twice, then
// zeros where frame bytes 1 to 3 and the extra of 0 would go.
TEST(SerialHeader, EmptyFrameReadsNothingPastItsEnd) {
  EXPECT_EQ(BuildSerialHeader(TestSerialJob(K::SendComm40PN, {}, 0)), (Bytes{3, 3, 0, 0, 0, 0}));
}

// The rows fit B = width × height / 8 × colours × extra and K = B / 4096 with a floor of 1. The
// wait is 2000 + 50 × K ms when the command counts as area data for the class, and 2000 otherwise.
// For example, 256 × 128 / 8 × 3 = 12288 gives K = 3 and a wait of 2150. The model 0 row waits
// 1000 even for area data.
TEST(SerialTiming, HeaderWaitGrowsWithAreaDataOnly) {
  struct Row {
    const char* name;
    K kind;
    Bytes frame;
    std::int32_t extra;
    int width, height, colour;
    int wait;
  };
  // Command 0xCD followed by seven data bytes. It is not area data, so model 1 waits the plain
  // 2000 even with extra 8.
  const Bytes clockSet = {3, 0xCD, 0x07, 1, 2, 3, 4, 5, 6, 7, 0xAA};
  const Row rows[] = {
      {"model 1: main area, K = 3", K::SendComm40P, kMainArea40P, 3, 256, 128, 1, 2150},  // B = 12288, K = 3
      {"model 1: main area, K = 1", K::SendComm40P, kMainArea40P, 1, 256, 128, 1,
       2050},  // B = 4096, K = 1: never the plain 2000
      {"model 1: small main area, K = 1", K::SendComm40P, kMainArea40P, 1, 64, 16, 1,
       2050},  // B below 4096 still counts K = 1
      {"model 1: clock set", K::SendComm40P, clockSet, 8, 256, 128, 1, 2000},
      {"model 1: 0xD1 is not area data", K::SendComm40P, kMainArea40MN, 3, 256, 128, 1,
       2000},  // 0xD1 is not area data on model 1
      {"model 2: two colours", K::SendComm40PN, kMainArea40MN, 3, 256, 128, 2,
       2300},  // two colours: B = 24576, K = 6
      {"models 3-4: main area", K::SendComm40MN, kMainArea40MN, 3, 256, 128, 1, 2150},
      {"models 3-4: 0xC2 is not area data", K::SendComm40MN, kMainArea40P, 3, 256, 128, 1, 2000},
      {"model 0: fixed wait", K::SendComm, kMainArea40P, 3, 256, 128, 1, 1000},
  };
  for (const Row& r : rows) {
    SerialJob job = TestSerialJob(r.kind, r.frame, r.extra);
    // Width, height and colour mode feed B, so each row sets them on top of the defaults.
    job.screen.width = r.width;
    job.screen.height = r.height;
    job.screen.colourMode = r.colour;
    EXPECT_EQ(HeaderWaitMs(job), r.wait) << r.name;
  }
  // The wait after the data depends only on the class: 1000 ms for model 0 and 3000 ms for the
  // model 1-4 single-card classes.
  EXPECT_EQ(FinalWaitMs(K::SendComm), 1000);
  EXPECT_EQ(FinalWaitMs(K::SendComm40P), 3000);
  EXPECT_EQ(FinalWaitMs(K::SendComm40PN), 3000);
  EXPECT_EQ(FinalWaitMs(K::SendComm40MN), 3000);
}

// Broadcast pauses follow the class, the command byte, extra and the selected model. Unlike the
// header wait, a B below 4096 does not count as K = 1 here: the area command then pauses 200 like
// any other command. Subtitle 0xC5 pauses 600 on both the models 0-1 and model 2 classes. For
// models 3-4, selecting model 3 gives 1000 for both commands shown, while model 4 gives 0 for the
// clock set.
TEST(SerialTiming, BroadcastPauses) {
  struct Row {
    const char* name;
    K kind;
    std::uint8_t f1;
    std::int32_t extra;
    int selectedModel;
    int pause;
  };
  const Row rows[] = {
      {"models 0-1: main area", K::SendCommGroup, 0xC2, 3, 1, 400},     // 100 + 100 x 3
      {"models 0-1: B below 4096", K::SendCommGroup, 0xC2, 0, 1, 200},  // B below 4096: like any command
      {"models 0-1: subtitle", K::SendCommGroup, 0xC5, 1, 1, 600},
      {"models 0-1: clock set", K::SendCommGroup, 0xCD, 8, 1, 200},
      {"model 2: main area", K::SendCommGroup40PN, 0xD1, 3, 2, 350},  // 200 + 50 x 3
      {"model 2: subtitle", K::SendCommGroup40PN, 0xC5, 1, 2, 600},
      {"model 2: 0xC4", K::SendCommGroup40PN, 0xC4, 0, 2, 200},
      {"models 3-4: main area", K::SendCommGroup40MN, 0xD1, 3, 4, 580},
      {"models 3-4: 0xD2", K::SendCommGroup40MN, 0xD2, 3, 4, 110},
      {"models 3-4: clock set, model 4 selected", K::SendCommGroup40MN, 0xCD, 0, 4, 0},
      {"models 3-4: clock set, model 3 selected", K::SendCommGroup40MN, 0xCD, 0, 3, 1000},
      {"models 3-4: main area, model 3 selected", K::SendCommGroup40MN, 0xD1, 3, 3, 1000},
  };
  for (const Row& r : rows) {
    // Only the command byte changes between rows; the address 3 and the remaining frame bytes stay
    // fixed.
    SerialJob job = TestSerialJob(r.kind, {3, r.f1, 0x21, 0x02, 0x03, 0xAA}, r.extra);
    // selectedModel is the model of the screen chosen in the document and is separate from the
    // class. Only the models 3-4 rows show it changing the pause.
    job.selectedModel = r.selectedModel;
    EXPECT_EQ(BroadcastPauseMs(job), r.pause) << r.name;
  }
}

// For a single-card class, a chunk is accepted when it reads as the address up to a zero byte, or
// is exactly the low byte of extra with nothing after it. Two answers, the broadcast address 0x55
// and an empty chunk are refused. The FPGA job (model 0, address 0x55) and the broadcasts accept
// 0x55. Broadcasts refuse the address, but the models 3-4 broadcast also takes extra.
TEST(SerialAnswers, MatchingTable) {
  struct Row {
    const char* name;
    K kind;
    std::int32_t address, extra;
    Bytes chunk;
    bool accepted;
  };
  // The 0x105 row matches 5 because only the low byte of extra is compared.
  const Row rows[] = {
      {"the address", K::SendComm40P, 3, 5, {3}, true},
      {"Extra", K::SendComm40P, 3, 5, {5}, true},
      {"the address test stops at a zero byte", K::SendComm40P, 3, 5, {3, 0, 9, 9}, true},
      {"two answers in one chunk", K::SendComm40P, 3, 5, {3, 3}, false},  // two answers in one chunk match
                                                                          // nothing
      {"the address and more", K::SendComm40P, 3, 5, {3, 7}, false},
      {"Extra with a zero after it", K::SendComm40P, 3, 5, {5, 0}, false},  // Extra is compared with the
                                                                            // whole chunk
      {"the broadcast address", K::SendComm40P, 3, 5, {0x55}, false},
      {"an empty chunk", K::SendComm40P, 3, 5, {}, false},
      {"Extra 0: a lone zero byte", K::SendComm40P, 3, 0, {0}, true},  // Extra 0: a single zero byte answers
      {"Extra 0: two zero bytes", K::SendComm40P, 3, 0, {0, 0}, false},
      {"low byte of Extra", K::SendComm40P, 3, 0x105, {5}, true},
      {"FPGA: \"U\"", K::SendComm, 0x55, 0xBB, {0x55}, true},  // FPGA header answered as "U"
      {"FPGA: Extra", K::SendComm, 0x55, 0xBB, {0xBB}, true},
      {"FPGA: another byte", K::SendComm, 0x55, 0xBB, {0x07}, false},
      {"broadcast: \"U\"", K::SendCommGroup, 3, 8, {0x55}, true},
      {"broadcast: the address", K::SendCommGroup, 3, 8, {3}, false},
      {"models 3-4 broadcast: Extra", K::SendCommGroup40MN, 3, 8, {8}, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsAcceptedAnswer(r.kind, r.address, r.extra, r.chunk), r.accepted) << r.name;
  }
}

// The model 0-2 single classes name the screen as address-name ("3-门口"); the models 3-4 class uses
// "3号显示屏". Lock and unlock are told apart per class: 0xC9 and 0xCA on model 1, and the two 0xC5
// frames on models 2-4, where model 1 reads 0xC5 as data. Brightness 0xC8 gets its own text only
// on the models 3-4 classes.
TEST(SerialStatusText, PerClassAndCommand) {
  struct Row {
    K kind;
    Bytes frame;
    SerialStatus code;
    const char* text;
  };
  // Lock and unlock frames for model 1 use commands 0xC9 and 0xCA. For models 2-4 both use 0xC5
  // and differ only in their later bytes. bright is command 0xC8.
  const Bytes lock1 = {3, 0xC9, 0x01, 0x04, 0xAA};
  const Bytes unlock1 = {3, 0xCA, 0x01, 0x00, 0xAA};
  const Bytes lock2 = {3, 0xC5, 0x02, 0xFF, 0x04, 0xAA};
  const Bytes unlock2 = {3, 0xC5, 0x02, 0x00, 0x00, 0xAA};
  const Bytes bright = {3, 0xC8, 0x0B, 0x00, 0x05, 0xAA};
  const Row rows[] = {
      {K::SendComm, kMainArea40P, SerialStatus::Connecting, "正在连接3-门口..."},
      {K::SendComm, kMainArea40P, SerialStatus::Sending, "正在向3-门口发送主区域数据..."},
      {K::SendComm, kMainArea40P, SerialStatus::NoHeaderAnswer, "3-门口没有应答，请重试！"},
      {K::SendComm, kMainArea40P, SerialStatus::Done, "向3-门口发送主区域数据成功！"},
      {K::SendComm, kMainArea40P, SerialStatus::NoFinalAnswer, "发送3-门口数据过程中错误，发送失败！"},
      {K::SendComm40P, lock1, SerialStatus::Sending, "正在向3-门口发送锁定操作..."},
      {K::SendComm40P, unlock1, SerialStatus::NoHeaderAnswer, "3-门口没有应答，解锁操作失败，请重试！"},
      {K::SendComm40P, lock1, SerialStatus::Done, "向3-门口锁定操作成功！"},
      {K::SendComm40P, lock2, SerialStatus::Done,
       "向3-门口发送主区域数据成功！"},  // 0xC5 is subtitle data here
      {K::SendComm40PN, lock2, SerialStatus::Done, "向3-门口锁定操作成功！"},
      {K::SendComm40PN, bright, SerialStatus::Done, "向3-门口发送主区域数据成功！"},
      {K::SendComm40MN, kMainArea40MN, SerialStatus::Connecting, "正在连接3号显示屏..."},
      {K::SendComm40MN, unlock2, SerialStatus::Sending, "正在向3号显示屏发送解锁操作..."},
      {K::SendComm40MN, bright, SerialStatus::Sending, "正在向3号显示屏发送主区域数据..."},
      {K::SendComm40MN, lock2, SerialStatus::NoHeaderAnswer, "3号显示屏没有应答，锁定操作失败，请重试！"},
      {K::SendComm40MN, bright, SerialStatus::Done, "向3号显示屏亮度调节操作成功！"},
      {K::SendComm40MN, kMainArea40MN, SerialStatus::NoFinalAnswer,
       "发送3号显示屏数据过程中错误，发送失败！"},
      {K::SendCommGroup, kMainArea40P, SerialStatus::Connecting, "正在连接3号显示屏..."},
      {K::SendCommGroup40PN, kMainArea40MN, SerialStatus::Connecting, "正在连接3..."},
      {K::SendCommGroup40MN, kMainArea40MN, SerialStatus::Sending, "正在向该类显示屏广播发送主区域数据..."},
      {K::SendCommGroup, lock1, SerialStatus::Done, "向所有显示屏广播发送主区域数据完毕！"},
      {K::SendCommGroup40MN, lock2, SerialStatus::Done, "向3号显示屏锁定操作完毕！"},
      {K::SendCommGroup40MN, unlock2, SerialStatus::Done, "向3号显示屏解锁操作完毕！"},
      {K::SendCommGroup40MN, bright, SerialStatus::Done, "向3号显示屏亮度调节操作完毕！"},
  };
  for (const Row& r : rows) {
    // The class name goes into the failure message because several rows share class and code.
    EXPECT_EQ(BuildStatusText(TestSerialJob(r.kind, r.frame), r.code), r.text) << SerialKindName(r.kind);
  }
}

// The FPGA download goes to address 0x55, which is no screen: its job keeps
// the screen whose line carries it, names that one and changes no record.
TEST(SerialStatusText, FpgaDownloadNamesTheScreenOfItsLineNotSlot85) {
  ScreenDocument doc;
  // Index 84 is the record that address 0x55 (85) would pick, so it gets a name that would show up
  // in the texts if that record were used.
  doc.ScreenTable[84].SetName("slot85");
  // Screen names are stored as GBK bytes, hence the conversion from the UTF-8 literal.
  doc.ScreenTable[1].SetName(Utf8ToGbk("门口"));
  doc.ScreenTable[1].SetModel(4);
  doc.CurrentScreenIndex = 1;
  TransferRequest request;
  request.screenIndex = 1;
  request.screen = doc.ScreenTable[1];
  // The frame begins 0x55 and a slot byte, like the FPGA row of the header table, and the request
  // also carries the broadcast address.
  request.frame = {0x55, 0x02, 0x11, 0xAA};
  request.caption = "下载FPGA程序";
  SerialParams serial;
  serial.address = BroadcastAddress;
  serial.extra = 0xBB;
  request.params = serial;
  // The last argument is the selected model; it goes straight into job.selectedModel.
  const SerialJob job = SerialJobOf(request, doc.ScreenTable, 4);
  ASSERT_TRUE(IsFpgaDownload(job));
  EXPECT_EQ(job.screenIndex, 1);
  EXPECT_EQ(job.selectedModel, 4);
  // The number in the text is 2, one above the table index 1, and not the address 85.
  EXPECT_EQ(BuildStatusText(job, SerialStatus::Connecting), "正在连接2-门口...");
  EXPECT_EQ(BuildStatusText(job, SerialStatus::Done), "向2-门口下载FPGA程序成功！");
  EXPECT_EQ(BuildStatusText(job, SerialStatus::NoHeaderAnswer), "2-门口没有应答，请重试！");
  // No end code, neither success nor either failure, yields a record change for the FPGA download.
  for (SerialStatus code : {SerialStatus::Done, SerialStatus::NoHeaderAnswer, SerialStatus::NoFinalAnswer})
    EXPECT_TRUE(RecordEffectFor(job, code).Empty());
}

// lockedPage and lockCaption set the table's lock state and caption. clearReplyPending sets
// ReplyPending to 0. rewriteRecord writes the record back to SysSetup, as the apply test below
// shows.
TEST(SerialRecordEffects, PerClassCodeAndCommand) {
  const Bytes lock1 = {3, 0xC9, 0x01, 0x04, 0xAA};
  const Bytes lock2 = {3, 0xC5, 0x02, 0xFF, 0x04, 0xAA};
  const Bytes unlock2 = {3, 0xC5, 0x02, 0x00, 0x00, 0xAA};
  const Bytes bright = {3, 0xC8, 0x0B, 0x00, 0x05, 0xAA};
  SerialRecordEffect none;
  SerialRecordEffect pending;
  pending.clearReplyPending = true;
  // After a lock, the caption is set to 解锁 (unlock); after an unlock, it is set to 锁定 (lock), the
  // opposite action in each case.
  SerialRecordEffect locked;
  locked.lockedPage = 4;
  locked.rewriteRecord = true;
  locked.lockCaption = "解锁";
  // An unlock sets page 0 and, unlike a lock, also clears ReplyPending.
  SerialRecordEffect unlocked;
  unlocked.lockedPage = 0;
  unlocked.clearReplyPending = true;
  unlocked.rewriteRecord = true;
  unlocked.lockCaption = "锁定";
  SerialRecordEffect rewrite;
  rewrite.rewriteRecord = true;
  // The models 3-4 broadcast lock sets the caption, clears the flag and rewrites the record, but
  // sets no locked page.
  SerialRecordEffect groupLocked;
  groupLocked.rewriteRecord = true;
  groupLocked.lockCaption = "解锁";
  groupLocked.clearReplyPending = true;
  // This effect is the plain rewrite plus clearing ReplyPending.
  SerialRecordEffect groupBright = rewrite;
  groupBright.clearReplyPending = true;

  struct Row {
    const char* name;
    K kind;
    Bytes frame;
    SerialStatus code;
    SerialRecordEffect effect;
  };
  // Model 1's main-area success changes nothing, but its final-answer failure clears the flag.
  // Brightness changes nothing on model 2 and only rewrites on models 3-4. The models 0-1 and
  // model 2 broadcasts only clear the flag, even for a lock.
  const Row rows[] = {
      {"model 0: done", K::SendComm, kMainArea40P, SerialStatus::Done, pending},
      {"model 0: no header answer", K::SendComm, kMainArea40P, SerialStatus::NoHeaderAnswer, pending},
      {"model 0: still sending", K::SendComm, kMainArea40P, SerialStatus::Sending, none},
      {"model 1: main area done", K::SendComm40P, kMainArea40P, SerialStatus::Done, none},
      {"model 1: no final answer", K::SendComm40P, kMainArea40P, SerialStatus::NoFinalAnswer, pending},
      {"model 1: lock done", K::SendComm40P, lock1, SerialStatus::Done, locked},
      {"model 2: lock done", K::SendComm40PN, lock2, SerialStatus::Done, locked},
      {"model 2: unlock done", K::SendComm40PN, unlock2, SerialStatus::Done, unlocked},
      {"model 2: brightness done", K::SendComm40PN, bright, SerialStatus::Done, none},
      {"models 3-4: brightness done", K::SendComm40MN, bright, SerialStatus::Done, rewrite},
      {"models 3-4: unlock done", K::SendComm40MN, unlock2, SerialStatus::Done, unlocked},
      {"models 3-4: lock without answer", K::SendComm40MN, lock2, SerialStatus::NoHeaderAnswer, pending},
      {"models 0-1 broadcast: lock", K::SendCommGroup, lock1, SerialStatus::Done, pending},
      {"model 2 broadcast: lock", K::SendCommGroup40PN, lock2, SerialStatus::Done, pending},
      {"models 3-4 broadcast: lock", K::SendCommGroup40MN, lock2, SerialStatus::Done, groupLocked},
      {"models 3-4 broadcast: unlock", K::SendCommGroup40MN, unlock2, SerialStatus::Done, unlocked},
      {"models 3-4 broadcast: brightness", K::SendCommGroup40MN, bright, SerialStatus::Done, groupBright},
      {"models 3-4 broadcast: main area", K::SendCommGroup40MN, kMainArea40MN, SerialStatus::Done, pending},
  };
  for (const Row& r : rows) {
    SerialJob job = TestSerialJob(r.kind, r.frame);
    // Every row uses the same lockValue, so differences come only from class, frame and code.
    job.lockValue = "4";
    EXPECT_EQ(RecordEffectFor(job, r.code), r.effect) << r.name;
  }
}

// The fixture supplies a temporary program folder in folder_ and ReadFile for the files written
// there.
class SerialRecordApply : public TempProgramFolderTest {};

// Applies one effect to record 2: the in-memory table changes and, with rewriteRecord set, that
// record's slot in SysSetup is rewritten. The setup is saved first with three default records.
TEST_F(SerialRecordApply, ChangesTheTableAndRewritesTheRecord) {
  ScreenDocument doc;
  for (int i = 0; i < 3; ++i) doc.ScreenTable[i] = DefaultScreenRecord();
  SaveScreenSetup(folder_, 2, 0, doc.ScreenTable);
  doc.ScreenTable[2].SetReplyPending(1);
  SerialRecordEffect e;
  e.lockedPage = 7;
  e.clearReplyPending = true;
  e.rewriteRecord = true;
  ApplySerialRecordEffect(folder_, doc.ScreenTable, 2, e);
  EXPECT_EQ(doc.ScreenTable[2].LockedPage(), 7);
  EXPECT_EQ(doc.ScreenTable[2].ReplyPending(), 0);
  const Bytes file = ReadFile("SysSetup");
  // The file keeps its size of header plus three records, so the rewrite replaced the record in
  // place rather than appending.
  ASSERT_EQ(file.size(), kSysSetupHeaderSize + 3 * kScreenRecordSize);
  // Record 2 starts at header size + 2 × record size, and the locked page is read as a
  // little-endian 32-bit value at its field offset.
  EXPECT_EQ(GetI32LE(file, kSysSetupHeaderSize + 2 * kScreenRecordSize + ScreenField::LockedPage), 7);
  // An address outside the table touches nothing.
  ApplySerialRecordEffect(folder_, doc.ScreenTable, kScreenSlots, e);
}

// The steps as names: "+Control" enables, "run:<rule>" runs a routine.
std::vector<std::string> Names(const ControlSteps& steps) {
  // This table is indexed by the rule enum's integer value, so the names must follow that enum's
  // order and cover every value.
  static const char* const kRules[] = {"main", "time", "temperature", "title", "lock", "lockIfMain"};
  std::vector<std::string> out;
  for (const auto& s : steps) {
    switch (s.kind) {
      case ControlStep::Kind::Enable: out.push_back("+" + std::string(s.control)); break;
      case ControlStep::Kind::Disable: out.push_back("-" + std::string(s.control)); break;
      case ControlStep::Kind::Run:
        out.push_back(std::string("run:") + kRules[static_cast<int>(s.rule)]);
        break;
    }
  }
  return out;
}

// The three lists cover model 0, a models 1-4 single card and a broadcast. Every class shares the
// toolbar and the main, time and title routines; the remaining steps differ by class.
TEST(SerialControls, GivenBackPerClass) {
  using ::testing::Contains;
  using ::testing::Not;
  const auto model0 = Names(ControlsOnClose(K::SendComm));
  const auto single = Names(ControlsOnClose(K::SendComm40MN));
  const auto group = Names(ControlsOnClose(K::SendCommGroup40PN));
  for (const auto& list : {model0, single, group}) {
    EXPECT_THAT(list, Contains("+ToolBar1"));
    // The area groups come back through their routines only, so a screen
    // without the work files keeps them off.
    EXPECT_THAT(list, Not(Contains("+BitBtn_Main")));
    EXPECT_THAT(list, Contains("run:main"));
    EXPECT_THAT(list, Contains("run:time"));
    EXPECT_THAT(list, Contains("run:title"));
    // No class's close disables anything.
    for (const auto& s : list) EXPECT_NE(s[0], '-') << s;
  }
  // Models 1-4 single card: temperature controls end enabled whatever the
  // screen has, and the lock button is re-evaluated twice.
  EXPECT_THAT(single, Contains("+BlBtn_Temperature"));
  EXPECT_THAT(single, Contains("+N_Reset"));
  EXPECT_EQ(std::count(single.begin(), single.end(), "run:lock"), 2);
  // Model 0 leaves temperature to its routine instead of enabling it outright. It has no reset or
  // lock step but does enable the time-switch button.
  EXPECT_THAT(model0, Not(Contains("+BlBtn_Temperature")));
  EXPECT_THAT(model0, Contains("run:temperature"));
  EXPECT_THAT(model0, Not(Contains("+N_Reset")));
  EXPECT_THAT(model0, Contains("+Frm_TimeONOFF.Btn_SendTimeONFF"));
  EXPECT_THAT(model0, Not(Contains("run:lock")));
  // The model 2 broadcast enables reset, but gives back neither the time-switch button nor the
  // lock or temperature routines.
  EXPECT_THAT(group, Contains("+N_Reset"));
  EXPECT_THAT(group, Not(Contains("+Frm_TimeONOFF.Btn_SendTimeONFF")));
  EXPECT_THAT(group, Not(Contains("run:lock")));
  EXPECT_THAT(group, Not(Contains("run:temperature")));

  // Everything BeginTransfer disables comes back on a model 1-4 single close
  // (the area buttons through their routines, the lock button through
  // UpdateLockButton).
  const auto back = Names(ControlsOnClose(K::SendComm40P));
  // These controls are skipped in the check below, because no direct "+name" step is expected for
  // them.
  const std::vector<std::string> byRoutine = {"BitBtn_Main", "N8", "BitBtn_Title",  "N11",
                                              "BitBtn_Time", "N6", "Btn_LockDivide"};
  // Every other control that BeginTransfer disables must appear as a direct enable. A control
  // added to that list without a matching close step makes this check fail.
  for (std::string_view c : BeginTransferDisabledControls()) {
    if (std::find(byRoutine.begin(), byRoutine.end(), c) != byRoutine.end()) continue;
    EXPECT_THAT(back, Contains("+" + std::string(c)));
  }
}

// The arguments are the model, the broadcast flag and the operation's transport row. Model 0 gives
// SendComm either way, while models 1-4 split into single-card and broadcast classes.
TEST(SerialKinds, ChosenByModelAndBroadcastFlag) {
  EXPECT_EQ(SerialWindowFor(0, false, TransportRowOf(SendOperation::MainArea)), K::SendComm);
  EXPECT_EQ(SerialWindowFor(0, true, TransportRowOf(SendOperation::MainArea)), K::SendComm);
  EXPECT_EQ(SerialWindowFor(1, false, TransportRowOf(SendOperation::MainArea)), K::SendComm40P);
  EXPECT_EQ(SerialWindowFor(1, true, TransportRowOf(SendOperation::MainArea)), K::SendCommGroup);
  EXPECT_EQ(SerialWindowFor(2, true, TransportRowOf(SendOperation::MainArea)), K::SendCommGroup40PN);
  EXPECT_EQ(SerialWindowFor(3, false, TransportRowOf(SendOperation::MainArea)), K::SendComm40MN);
  EXPECT_EQ(SerialWindowFor(4, true, TransportRowOf(SendOperation::MainArea)), K::SendCommGroup40MN);
}

}  // namespace
