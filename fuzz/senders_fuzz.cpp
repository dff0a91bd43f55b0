// The work files as the senders read them: Ping<N>.imf, Title<N>.imf,
// SetTime<N>, Temperature<N>, SignTime<N>, SetPIng<N> and the raw frame
// files, each turned into the request a transfer starts with and then into
// what the serial and network transports read of its frame. The first byte
// picks the model and transport, the second the sender; the rest is the file.
#include "editor/screen_document.h"
#include "editor/work_files.h"
#include "fuzz/fuzz_support.h"
#include "link/area_senders.h"
#include "link/control_senders.h"
#include "link/net_send_thread.h"
#include "link/serial_protocol.h"

namespace {

// Takes every request and inspects it the way each transport will.
class InspectingCoordinator final : public TransferCoordinator {
 public:
  // Holds a reference, so the document must outlive the coordinator; the fuzz entry keeps it in a
  // static.
  explicit InspectingCoordinator(const ScreenDocument& doc) : doc_(doc) {}
  bool IsTransferRunning() const override { return false; }
  void BeginTransfer() override {}
  // Each request is turned into the job its transport would run, and every result is discarded:
  // the inputs are only driven through the builders.
  StartOutcome Start(TransferRequest request) override {
    switch (request.Via()) {
      case Transport::Serial: {
        SerialJob job;
        // Assigns only the SerialParams base of the job; frame and caption are copied separately
        // next.
        static_cast<SerialParams&>(job) = request.Serial();
        job.frame = request.frame;
        job.caption = request.caption;
        // Runs once the frame and caption are in place, with the whole screen table and the
        // request's model.
        CompleteSerialJob(job, doc_.ScreenTable, request.screen.Model());
        (void)BuildSerialHeader(job);
        (void)HeaderWaitMs(job);
        (void)BroadcastPauseMs(job);
        (void)ClassifySerialCommand(job.window, job.frame);
        // Three status codes, each rendered as text and as a record effect.
        for (auto code : {SerialStatus::Connecting, SerialStatus::Done, SerialStatus::NoFinalAnswer}) {
          (void)BuildStatusText(job, code);
          (void)RecordEffectFor(job, code);
        }
        break;
      }
      // Both model-4 network transports build the same network job.
      case Transport::NetModel4:
      case Transport::NetModel4Glyph:
        (void)NetSendJobFor(request.screenIndex, request.screen, request.frame, request.caption,
                            request.Model4().delayMs, request.Model4().introByte);
        break;
      // Any other transport is accepted without inspection.
      default: break;
    }
    StartOutcome out;
    // A fixed id of 1; every other field of the outcome keeps its default.
    out.id = 1;
    return out;
  }
  bool NetLinkReaches(const TScreenRecord&) const override { return true; }

 private:
  const ScreenDocument& doc_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint8_t pick = in.Byte(), which = in.Byte();
  const auto file = in.Rest();
  FuzzFolder();

  // Static, so it is reused across inputs; screen 0 and both indexes are reset here each run.
  static ScreenDocument doc;
  doc.LastScreenIndex = 0;
  doc.CurrentScreenIndex = 0;
  TScreenRecord& rec = doc.Screen(0);
  rec = DefaultScreenRecord();
  // For example, pick 0x2B (43) gives model 43 % 5 = 3, comm type 5 % 3 = 2, colour mode 1 + 1 =
  // 2, and bit 7 clear, so no broadcast.
  rec.SetModel(pick % 5);
  rec.SetCommType((pick >> 3) % 3);
  rec.SetColourMode(1 + ((pick >> 5) & 1));
  rec.SetIPAddress("127.0.0.1");
  rec.SetHasMainArea(1);
  rec.SetMainAreaSent(1);
  rec.SetHasClock(1);
  rec.SetHasTemperature(1);
  rec.SetHasSubtitle(1);
  // Stored with both indexes 0, matching the document's indexes above.
  SaveScreenSetup(FuzzFolder(), 0, 0, doc.ScreenTable);

  InspectingCoordinator link(doc);
  AreaChangeFlags flags;
  SendContext ctx;
  ctx.doc = &doc;
  ctx.folder = &FuzzFolder();
  ctx.prompter = &FuzzPrompter();
  ctx.link = &link;
  ctx.flags = &flags;
  ctx.broadcast = (pick & 0x80) != 0;
  // A fixed default time, so the frames built depend only on the input.
  ctx.now = [] { return FrameDateTime{}; };

  const int n = 1;
  std::string name;
  // Nine cases: 2 and 3 both write SetTime, and 8 falls to the default.
  switch (which % 9) {
    case 0: name = WorkFiles::PingImf(n); break;
    case 1: name = WorkFiles::TitleImf(n); break;
    case 2:
    case 3: name = WorkFiles::SetTime(n); break;
    case 4: name = WorkFiles::Temperature(n); break;
    case 5: name = WorkFiles::SignTime(n); break;
    case 6: name = WorkFiles::SetPIng(n); break;
    case 7: name = "Code-12"; break;
    default: name = "SetCountTime"; break;
  }
  PutFuzzFile(name, file);
  switch (which % 9) {
    case 0: SendMainArea(ctx, name, 0); break;
    case 1: SendSubtitle(ctx, name, rec, 0); break;
    case 2: SendClock(ctx, name, rec, 0); break;
    // Names Temperature(1) without writing it here.
    case 3: SendTimeTemperature(ctx, name, WorkFiles::Temperature(n), 0, rec); break;
    case 4: SendTemperature(ctx, name, rec, 0); break;
    case 5: (void)SendSignTime(ctx, rec, 0); break;
    case 6: SendScreenParams(ctx, name, rec, 0); break;
    case 7: SendGlyphData(ctx, name, rec, 0); break;
    default: SendRawFrameFile(ctx, RawFrameFile::SetCountTime, 0); break;
  }
  // Erased so that a later input choosing another sender does not find it.
  EraseFuzzFile(name);
  return 0;
}
