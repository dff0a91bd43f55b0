// SignTime<N>, the count-time areas: the editor's reader, and what a send
// builds of the same bytes (frame file SendSignTime<N>).
#include "editor/time_tool.h"
#include "editor/work_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const auto content = ParseSignTime(file);
  if (content) {
    FUZZ_CHECK(content->count >= 0 && content->count <= kTimeAreaSlotCount);
    FUZZ_CHECK(content->font.name.size() <= kSignTimeFontRoom);
    // What was read writes back into a file that reads the same.
    const Bytes rebuilt = BuildSignTimeFile(1, content->areas, content->font);
    const auto reread = ParseSignTime(rebuilt);
    FUZZ_CHECK(reread && reread->font.name == content->font.name);
    const ClockStyleLists styles = ClockStyleItems(LocalDateTime::Of(2026, 3, 1, 9, 7, 30));
    for (int slot = 1; slot <= kTimeAreaSlotCount; ++slot)
      (void)ClockAreaCaption(content->areas[slot], styles);
  }
  PutFuzzFile(WorkFiles::SignTime(1), file);
  const auto loaded = LoadSignTime(FuzzFolder(), 1);
  FUZZ_CHECK(loaded.has_value() == content.has_value());
  return 0;
}
