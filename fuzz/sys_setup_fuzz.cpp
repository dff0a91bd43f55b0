// SysSetup, the screen table: the check an import makes, and the load at
// start, which must either take the whole file or leave the table and both
// indexes as they were.
#include "editor/screen_table.h"
#include "fuzz/fuzz_support.h"
#include "platform/io_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes file(data, data + size);
  bool accepted = true;
  std::int32_t storedMax = -1;
  try {
    storedMax = CheckScreenSetup(file, kSysSetupName);
  } catch (const IoError&) {
    accepted = false;
  }

  PutFuzzFile(kSysSetupName, file);
  static TScreenTable table;
  table.fill(DefaultScreenRecord());
  const TScreenTable before = table;
  std::int32_t maxIndex = -7, currentIndex = -7;
  try {
    LoadScreenSetup(FuzzFolder(), maxIndex, currentIndex, table);
    FUZZ_CHECK(accepted && maxIndex == storedMax);
    FUZZ_CHECK(IsStoredScreen(currentIndex, maxIndex));
    for (int i = 0; i <= maxIndex; ++i) {
      const TScreenRecord& r = table[static_cast<std::size_t>(i)];
      FUZZ_CHECK(r.Name().size() <= ScreenField::NameRoom);
      FUZZ_CHECK(r.IPAddress().size() <= ScreenField::IPAddressRoom);
      (void)r.AutoTimeCheck();
      (void)ScreenParameterFrame(r);
    }
  } catch (const IoError&) {
    FUZZ_CHECK(!accepted);
    FUZZ_CHECK(maxIndex == -7 && currentIndex == -7 && table == before);
  }
  return 0;
}
