/*
 * Builds the send thread's job from a transfer request, starts it through the serial send windows,
 * and turns the thread's done event back into a transfer result. A refused start is reported as a
 * port that did not open, carrying the id and open detail of the class's session when one exists.
 */
#include "link/serial_request.h"

SerialJob SerialJobOf(const TransferRequest& request, const TScreenTable& table, int selectedModel) {
  SerialJob job;
  static_cast<SerialParams&>(job) = request.Serial();
  job.frame = request.frame;
  job.caption = request.caption;
  CompleteSerialJob(job, table, selectedModel);
  // The download's address-derived slot names no screen, so the request's index replaces it;
  // whenever the indexes then agree, the request's own screen facts replace the table's.
  if (IsFpgaDownload(job)) job.screenIndex = request.screenIndex;
  if (job.screenIndex == request.screenIndex) job.screen = ScreenFactsOf(request.screen);
  return job;
}

TransferResult TransferResultOf(const SerialSendDone& done) {
  return TransferResult{done.id, done.address, static_cast<TransferOutcome>(done.result)};
}

StartOutcome StartSerialTransfer(SerialSendWindows& windows, const TransferRequest& request,
                                 const TScreenTable& table, int selectedModel) {
  StartOutcome out;
  const SerialJob job = SerialJobOf(request, table, selectedModel);
  if (const auto id = windows.Start(job)) {
    out.id = *id;
    return out;
  }
  out.refusal = StartRefusal::PortNotOpened;
  if (SerialSession* session = windows.Get(job.window)) {
    out.id = session->Id();
    out.detail = session->LastOpenDetail();
  }
  return out;
}
