#include "link/serial_request.h"

SerialJob SerialJobOf(const TransferRequest& request, const TScreenTable& table, int selectedModel) {
  SerialJob job;
  job.kind = request.window;
  job.comPort = request.comPort;
  job.baudRate = request.baudRate;
  job.address = request.address;
  job.extra = request.extra;
  job.frame = request.frame;
  job.caption = request.caption;
  job.lockValue = request.lockValue;
  CompleteSerialJob(job, table, selectedModel);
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
  if (SerialSession* session = windows.Get(job.kind)) {
    out.id = session->Id();
    out.detail = session->LastOpenDetail();
  }
  return out;
}
