// A serial transfer fed a card's answers: the send window's class, address,
// extra value and frame come first; then every read of the line returns the
// next piece of the input, or nothing until its time-out. Runs on a virtual
// clock; the record effects are applied to the screen table as the UI
// thread does.
#include <vector>

#include "editor/screen_table.h"
#include "fuzz/fuzz_support.h"
#include "link/serial_procedure.h"
#include "platform/io_error.h"
#include "tests/support/inline_answer_wait.h"

namespace {

class ReplayLine final : public SerialLine {
 public:
  ReplayLine(FuzzBytes& answers, VirtualClock& clock) : answers_(answers), clock_(clock) {}
  SerialIo Write(std::span<const std::uint8_t> data, SerialParity, std::stop_token) override {
    return {data.size(), {}, false};
  }
  SerialIo Read(std::span<std::uint8_t> buffer, Clock::Duration timeout, std::stop_token) override {
    if (answers_.Empty() || answers_.Byte() >= 0xC0) {
      clock_.Advance(timeout);
      return {};
    }
    const auto piece = answers_.Chunk(buffer.size());
    std::copy(piece.begin(), piece.end(), buffer.begin());
    return {piece.size(), {}, false};
  }
  void PurgeInput() override {}

 private:
  FuzzBytes& answers_;
  VirtualClock& clock_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  FuzzFolder();
  static TScreenTable table;
  for (int i = 0; i < 3; ++i) {
    table[static_cast<std::size_t>(i)] = DefaultScreenRecord();
    table[static_cast<std::size_t>(i)].SetModel(static_cast<std::uint8_t>(i + 1));
  }
  SaveScreenSetup(FuzzFolder(), 2, 0, table);

  SerialJob job;
  job.window = static_cast<SendWindowClass>(in.Byte() % 7);
  job.address = IsBroadcastWindow(job.window) ? 0x55 : 1 + in.Byte() % 3;
  job.extra = in.Byte();
  job.lockValue = std::to_string(in.Byte());
  const auto frame = in.Chunk(48);
  job.frame.assign(frame.begin(), frame.end());
  job.caption = "发送主区域数据";
  CompleteSerialJob(job, table, in.Byte() % 5);

  VirtualClock clock;
  ReplayLine line(in, clock);
  InlineAnswerWait answers(line, clock, AnswerKey{job.window, job.address, job.extra});
  std::vector<SerialEvent> events;
  const SerialOutcome outcome =
      RunSerialSend(1, job, line, clock, answers, [&](SerialEvent e) { events.push_back(std::move(e)); }, {});
  FUZZ_CHECK(outcome != SerialOutcome::Abandoned);

  bool done = false;
  for (const auto& e : events) {
    if (const auto* record = std::get_if<SerialRecordEvent>(&e)) {
      try {
        ApplySerialRecordEffect(FuzzFolder(), table, record->screenIndex, record->effect);
      } catch (const IoError&) {
      }
    }
    done = done || std::holds_alternative<SerialSendDone>(e);
  }
  FUZZ_CHECK(done);
  return 0;
}
