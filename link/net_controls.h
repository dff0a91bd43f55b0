#pragma once
// The main window's send controls as the network link turns them on and off.
// The link is Qt-free, so it names the controls (their objectName; a control
// of another form as "Form.Control") and the send-control routines to run,
// in the order the main window applies them.
#include <string_view>
#include <vector>

// The main window's routines that decide a group from the work files and the
// selected screen's record; each enables or disables its own group.
enum class SendRule {
  Main,              // UpdateMainSendControls
  Time,              // UpdateTimeSendControls
  Temperature,       // UpdateTemperatureSendControls
  Title,             // UpdateTitleSendControls
  LockButton,        // UpdateLockButton
  LockButtonIfMain,  // UpdateLockButton, when the last Main rule enabled the main area
};

struct ControlStep {
  enum class Kind { Enable, Disable, Run };
  Kind kind;
  std::string_view control;        // Enable, Disable
  SendRule rule = SendRule::Main;  // Run

  static ControlStep Enable(std::string_view c) { return {Kind::Enable, c}; }
  static ControlStep Disable(std::string_view c) { return {Kind::Disable, c}; }
  static ControlStep Run(SendRule r) { return {Kind::Run, {}, r}; }
  bool operator==(const ControlStep&) const = default;
};
using ControlSteps = std::vector<ControlStep>;

// A control of a form that may not exist; the main window skips it then.
inline constexpr std::string_view kPresetSendButton = "Frm_Preset.BitBtn3";
inline constexpr std::string_view kTimedPowerSendButton = "Frm_TimeONOFF.Btn_SendTimeONFF";

// What the end step of a model-4 transfer turns back on, 2000 ms after the
// socket was closed. The temperature controls, the lock button and the timed
// power dialog's send button stay off until the next screen selection.
ControlSteps NetEndSteps();

// What the reply of an exchange of models 0 to 3 turns back on. An exchange
// that ends any other way (no reply, a lost connection, a new connection)
// gives back the same, and the connection state then takes back what it
// does not allow.
ControlSteps NetAnsweredSteps();
