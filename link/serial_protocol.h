#pragma once
// What the seven serial send windows differ in: the header frame that goes
// before a command frame, the answers they accept, their waits and pauses,
// their status texts, the record changes that go with a result, and the
// controls they give back when they close. Pure functions of the job; the
// threads that use them are in serial_session.h.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/screen_table.h"
#include "link/net_controls.h"
#include "link/transfer.h"
#include "platform/bytes.h"

// The order in which BeginTransfer and the WM_SENDDONE handler close them.
inline constexpr std::array<SendWindowClass, 7> kSerialCloseOrder = {
    SendWindowClass::SendComm,          SendWindowClass::SendComm40P,  SendWindowClass::SendCommGroup,
    SendWindowClass::SendComm40PN,      SendWindowClass::SendComm40MN, SendWindowClass::SendCommGroup40PN,
    SendWindowClass::SendCommGroup40MN,
};

const char* SerialKindName(SendWindowClass kind);  // "TFrm_SendComm40P", ...

inline constexpr std::size_t kSerialPieceSize = 128;
inline constexpr std::size_t kSerialReadChunk = 1024;  // the old input queue; one match per chunk
inline constexpr int kDefaultSerialBaud = 28800;

// What the thread needs of the screen record at index Address - 1, taken on
// the UI thread when the transfer starts (the thread never reads the table).
struct SerialScreenFacts {
  std::string name;  // GBK, as stored
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t colourMode = 1;
  std::int32_t layoutCode = 0;
};
SerialScreenFacts ScreenFactsOf(const TScreenRecord& record);

// One serial transfer as its send thread reads it: a snapshot taken on the
// UI thread when the transfer starts, of the request's serial parameters,
// its frame and caption, and the facts of the table it needs.
struct SerialJob : SerialParams {
  Bytes frame;               // the CommandFrame, sent unchanged (broadcast: byte 0 := 0x55)
  std::string caption;       // UTF-8, e.g. "发送主区域数据"
  int screenIndex = 0;       // Address - 1: the record the texts name and the results change
  SerialScreenFacts screen;  // that record's facts
  int selectedModel = 0;     // model of the screen selected in the main window
};

// Fills what the job takes from the screen table, on the UI thread:
// screenIndex = Address - 1 (slot 84 for the address 0x55), that record's
// facts, and the model of the screen selected in the main window, which the
// caller passes in.
void CompleteSerialJob(SerialJob& job, const TScreenTable& table, int selectedModel);

// The FPGA download: the model-0 window with Extra 0xBB, to every card of
// the line at once (Address 0x55). No screen's record is the download's; its
// texts name the screen whose line carries it (the job's screenIndex).
bool IsFpgaDownload(const SerialJob& job);

// Header, answers, waits ---------------------------------------------------

// Byte i of the frame, 0x00 where the frame is shorter: the 4-byte reset
// frame has no byte 4, and nothing may be read past a frame's end.
std::uint8_t FrameByte(std::span<const std::uint8_t> frame, std::size_t i);

Bytes BuildSerialHeader(const SerialJob& job);

// B = width x height x colour mode x X / 8; K = max(B, 4096) / 4096.
std::int64_t PagesBytes(const SerialJob& job);
std::int64_t PagesK(const SerialJob& job);

int HeaderWaitMs(const SerialJob& job);  // single-card classes
int FinalWaitMs(SendWindowClass kind);   // single-card classes
int BroadcastPauseMs(const SerialJob& job);
inline constexpr int kPauseBeforeDataMs = 5;
inline constexpr int kPauseAfterFinalMs = 200;

// One chunk as the reader got it. Single-card classes accept Chr(Address),
// broadcast classes "U", compared with the bytes before the first zero byte;
// both also accept Chr(Extra) compared with the whole chunk. Two answers in
// one chunk match nothing.
bool IsAcceptedAnswer(SendWindowClass kind, std::int32_t address, std::int32_t extra,
                      std::span<const std::uint8_t> chunk);

// Status texts and record effects ------------------------------------------

enum class SerialStatus { Connecting = 0, Sending = 1, NoHeaderAnswer = 2, Done = 3, NoFinalAnswer = 4 };

enum class SerialCommandClass { Other, Lock, Unlock, Brightness };
SerialCommandClass ClassifySerialCommand(SendWindowClass kind, std::span<const std::uint8_t> frame);

// UTF-8 status text of a code (the screen name converted from GBK).
std::string BuildStatusText(const SerialJob& job, SerialStatus code);

// The record changes that go with a status code, applied on the UI thread.
struct SerialRecordEffect {
  bool clearReplyPending = false;
  std::optional<std::int32_t> lockedPage;  // new LockedPage
  bool rewriteRecord = false;              // RewriteScreenRecord(screenIndex)
  std::optional<std::string> lockCaption;  // new caption of Btn_LockDivide
  bool Empty() const { return !clearReplyPending && !lockedPage && !rewriteRecord && !lockCaption; }
  bool operator==(const SerialRecordEffect&) const = default;
};
SerialRecordEffect RecordEffectFor(const SerialJob& job, SerialStatus code);

// Applies an effect to the screen table and SysSetup. Call on the UI thread;
// a failed rewrite throws IoError after the in-memory record has changed.
void ApplySerialRecordEffect(const WorkFolder& folder, TScreenTable& table, int screenIndex,
                             const SerialRecordEffect& effect);

// Controls -----------------------------------------------------------------

// What the main window does after a send window of `kind` closed, in order:
// the send-control routines (each enables its group when there is something
// to send), the controls turned back on, and UpdateLockButton. The steps are
// those of the network link (net_controls.h), so the main window applies
// every transport's controls through one routine.
ControlSteps ControlsOnClose(SendWindowClass kind);

// The controls BeginTransfer disables, in order.
std::span<const std::string_view> BeginTransferDisabledControls();
