#pragma once
// The values each send operation hands to the transports, as one table: the
// serial header value "Extra" per send window, the TCP intro of models 0 to 3,
// the reply the card gives when it has taken the frame, the NetOpCode that
// picks the success text, the model-4 intro byte and the captions. Values
// that vary with the frame (page count, power value, item count) are read
// from the frame the sender built, at the byte the card reads them from.
#include <cstdint>
#include <optional>
#include <span>

#include "link/command_frame.h"
#include "link/transfer.h"

enum class SendOperation : std::uint8_t {
  MainArea,
  ClockArea,
  Subtitle,
  Temperature,
  ClockTemperature,
  ForcePower,
  ClockSet,
  ScreenParams,
  LockUnlock,
  SystemReset,
  CountTime,
  GlyphData,
  SetCountTime,
  SetWordMode,
  Brightness,
};

// One value of the table: absent (the operation does not use that path),
// a constant, a byte of the frame, or the screen number N.
struct ValueRule {
  enum class Kind : std::uint8_t { Absent, Const, FrameByte, ScreenNumber };
  Kind kind = Kind::Absent;
  std::uint8_t value = 0;
  bool Present() const { return kind != Kind::Absent; }
};
inline constexpr ValueRule kAbsent{};
constexpr ValueRule Const(std::uint8_t v) {
  return {ValueRule::Kind::Const, v};
}
constexpr ValueRule FrameByte(std::uint8_t i) {
  return {ValueRule::Kind::FrameByte, i};
}
inline constexpr ValueRule kScreenNumber{ValueRule::Kind::ScreenNumber, 0};
// The value for a frame of screen N; nullopt when absent or the frame is too short.
std::optional<std::uint8_t> Evaluate(ValueRule rule, std::span<const std::uint8_t> frame, int n);

// The intro on the main window's connection: [N, N] or [N, N, F1, F2, F3, X].
struct NetHeaderRule {
  enum class Kind : std::uint8_t { Absent, Short, Long };
  Kind kind = Kind::Absent;
  ValueRule x;
};
inline constexpr NetHeaderRule kNoHeader{};
inline constexpr NetHeaderRule kShortHeader{NetHeaderRule::Kind::Short, {}};
constexpr NetHeaderRule LongHeader(ValueRule x) {
  return {NetHeaderRule::Kind::Long, x};
}

struct TransportRow {
  SendOperation op;
  int minModel, maxModel;
  bool serialOnly;  // sent on the serial line whatever the screen's CommType
  // Extra: single-card windows of model 1, of models 2-4, of model 0, then the
  // broadcast window of model 1 and those of models 2-4. Absent broadcast
  // values mean the operation is never broadcast (the single-card window is used).
  ValueRule extraSingle1, extraSingle24, extraModel0, extraBroadcast1, extraBroadcast24;
  NetHeaderRule header0, header1, header23;
  ValueRule reply01, reply23;
  int netOpCode;    // 0: none
  ValueRule intro;  // model 4; absent: no model-4 network send
  const char* serialCaption;
  const char* broadcastCaption;
  const char* model4Caption;  // nullptr: none
};

std::span<const TransportRow> TransportTable();
const TransportRow& TransportRowOf(SendOperation op);

// The serial send window for a model; broadcast only on models 1 to 4 and
// only for operations that may be broadcast.
SendWindowClass SerialWindowFor(int model, bool broadcast, const TransportRow& row);

// The request for an operation on screen `screenIndex` (record `rec`) with the
// frame the sender built: transport by CommType, model and broadcast flag,
// and every value of the operation's row. Nullopt when the operation has no
// path for this model and transport, or the frame lacks a byte the values
// are read from.
std::optional<TransferRequest> MakeTransferRequest(SendOperation op, int screenIndex,
                                                   const TScreenRecord& rec, bool broadcast, Bytes frame,
                                                   int ipDelay);
