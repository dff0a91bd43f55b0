#pragma once
// The serial path of the link coordinator: a sender's TransferRequest as a
// serial job, the start as a StartOutcome, and WM_SENDDONE as a
// TransferResult.
//
// The session posts the record changes of its status table itself
// (SerialRecordEvent: ReplyPending, and for the lock, unlock and brightness
// commands LockedPage, the rewrite and the lock button's caption), so a
// coordinator applies a request's own `effect` for serial transfers only
// where that event does not already cover it.
#include "link/serial_session.h"
#include "link/transfer.h"

// The job of a serial request. The screen facts come from the request's
// record, or from the table slot of Address - 1 where the address is not the
// request's screen; the FPGA download's 0x55 names no slot, and its job
// keeps the request's screen. `selectedModel` is the model of the screen
// selected in the main window.
SerialJob SerialJobOf(const TransferRequest& request, const TScreenTable& table, int selectedModel);

TransferResult TransferResultOf(const SerialSendDone& done);

// Create, SetBaudRate, TryOpenPort, StartSend. A port that does not open is
// refused with PortNotOpened and detail "COM<n>: <reason>" (the sender shows
// "无法打开串口 " + detail); the coordinator then closes the session, which
// gives the send controls back.
StartOutcome StartSerialTransfer(SerialSendWindows& windows, const TransferRequest& request,
                                 const TScreenTable& table, int selectedModel);
