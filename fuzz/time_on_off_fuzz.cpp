// Timed power on/off: the dialog's settings file TimeONOFF<N>.tme as it reads
// its head, written back and read again; and the work file TimeONOFF<N> as
// the send reads it into a transfer for every model and transport (the
// first byte picks the model, the comm type and the broadcast flag).
#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "fuzz/fuzz_support.h"
#include "link/area_senders.h"
#include "settings/timed_power.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint8_t pick = in.Byte();
  const auto file = in.Rest();

  // The settings file, read the way the dialog opens it.
  PutFuzzFile(WorkFiles::TimeOnOffTme(1), file);
  const auto head = FuzzFolder().ReadHeadIfExists(WorkFiles::TimeOnOffTme(1), kTmeFileSize);
  FUZZ_CHECK(head && head->size() == std::min(file.size(), kTmeFileSize));
  const auto groups = ParseTme(*head);
  FUZZ_CHECK(groups.has_value() == (file.size() >= kTmeFileSize));
  if (groups) {
    // Written back it reads as the complete groups it held; the image of
    // that is the same bytes again.
    const Bytes image = TmeImage(*groups);
    FUZZ_CHECK(image.size() == kTmeFileSize);
    const auto reread = ParseTme(image);
    FUZZ_CHECK(reread && TmeImage(*reread) == image);
    for (std::size_t g = 0; g < groups->size(); ++g) {
      const PowerGroup& before = (*groups)[g];
      const PowerGroup& after = (*reread)[g];
      FUZZ_CHECK(after.checked == IsCompleteGroup(before));
      if (after.checked) FUZZ_CHECK(after == before);
    }
    for (int k = 1; k <= 2 * kPowerGroupCount; ++k) (void)CheckGroupTimes(*groups, k);
    (void)CheckBeforeSend(*groups);
    FUZZ_CHECK(TimedPowerCommand(1, *groups).size() == kTimedPowerFrameSize);
  }

  // The work file, as the send reads it: sent unchanged when it is a frame.
  PutFuzzFile(WorkFiles::TimeOnOff(1), file);
  SendContext ctx;
  ctx.folder = &FuzzFolder();
  ctx.prompter = &FuzzPrompter();
  const auto work = SendSteps::ReadWorkFile(ctx, WorkFiles::TimeOnOff(1));
  FUZZ_CHECK(work && std::equal(work->begin(), work->end(), file.begin(), file.end()));
  TScreenRecord rec = DefaultScreenRecord();
  rec.SetModel(pick % 5);
  if (pick & 0x10) rec.SetCommType(kCommNetwork);
  const auto request = TimedPowerRequest(0, rec, (pick & 0x20) != 0, *work, 100);
  FUZZ_CHECK(request.has_value() == (file.size() == kTimedPowerFrameSize));
  if (request) FUZZ_CHECK(request->frame == *work);
  return 0;
}
