// SetTime<N> and Temperature<N>, read back into the clock band's controls
// for every model (the first byte picks the model and module style), then
// the same bytes as the senders read them (see senders_fuzz.cpp).
#include "editor/clock_area.h"
#include "editor/screen_table.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint8_t pick = in.Byte();
  const auto rest = in.Rest();
  const std::optional<Bytes> file =
      (pick & 0x80) ? std::nullopt : std::optional<Bytes>(Bytes(rest.begin(), rest.end()));

  TScreenRecord rec = DefaultScreenRecord();
  rec.SetModel(pick % 5);
  rec.SetModuleStyle((pick >> 3) & 1);
  rec.SetColourMode(1 + ((pick >> 4) & 1));
  const int colourItems = ColourItemsOffered(rec.ColourMode()).value_or(3);

  const ClockSettingsRead clock = ReadClockSettings(rec, file, 8, colourItems);
  FUZZ_CHECK(clock.choice.colourItem >= 0 && clock.choice.colourItem < colourItems);
  if (clock.choice.formatItem) FUZZ_CHECK(*clock.choice.formatItem >= 0 && *clock.choice.formatItem < 8);

  const TemperatureSettingsRead temperature = ReadTemperatureSettings(rec, file, colourItems);
  FUZZ_CHECK(temperature.choice.colourItem >= 0 && temperature.choice.colourItem < colourItems);

  const Model4SettingsRead model4 = ReadModel4Settings(file, colourItems, colourItems);
  for (const ClockPartChoice* part : {&model4.date, &model4.week, &model4.time})
    if (part->on) FUZZ_CHECK(part->colourItem >= 0 && part->colourItem < colourItems);
  return 0;
}
