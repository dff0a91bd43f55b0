#pragma once
// What the five controller models accept and what they can drive, and the
// figures a technician judges a setting by: scan dot frequency, refresh
// rate, page capacity and the card's DIP switches. Pure data and arithmetic:
// the screen-parameter dialog shows what these give.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class TScreenRecord;

inline constexpr int kModelCount = 5;

struct ModelInfo {
  const char* name;  // item of Comb_ConTrType
  std::array<std::int32_t, 4> bauds;
  int baudCount;
  int memoryCount;          // items of 512, 1024, 2048 KB offered
  const char* memoryLabel;  // "RAM" or "Flash"
  bool memoryUsable;
  bool dividerUsable;  // divider and row-order lists
  bool rowOrderVisible;
  bool scanTab;
  const char* maxPixelText;
  std::int32_t pixelLimit;  // width x height at most
  std::int32_t maxHeight;   // of the height edit
  std::int32_t maxWidth;    // greatest width the pixel limit is tested for
  float clockMHz;           // 0: the model shows fixed figures
  bool doubleRefresh;
  std::int32_t keptBackKB;
  std::uint8_t commandByte;  // of SetPIng<N>
  int parameterFileLength;
  std::uint8_t timedPowerOnRS485;
};

inline constexpr std::array<ModelInfo, kModelCount> kModels{{
    {"QK-M40",
     {9600, 28800, 57600, 115200},
     4,
     2,
     "RAM",
     true,
     true,
     false,
     false,
     "最大控制：124K象素点",
     126976,
     512,
     2048,
     22.1f,
     false,
     108,
     0xC0,
     12,
     0},
    {"QK-M40P",
     {9600, 28800, 57600, 0},
     3,
     2,
     "Flash",
     true,
     true,
     false,
     false,
     "最大控制：128K象素点",
     131072,
     512,
     2048,
     22.1f,
     false,
     64,
     0xC0,
     12,
     1},
    {"QK-M40PN",
     {9600, 28800, 57600, 0},
     3,
     2,
     "Flash",
     true,
     true,
     true,
     false,
     "最大控制：128K象素点",
     131072,
     512,
     2048,
     33.0f,
     true,
     96,
     0xC1,
     12,
     1},
    {"QK-M40N",
     {9600, 28800, 57600, 0},
     3,
     2,
     "Flash",
     true,
     false,
     true,
     false,
     "最大控制：512K象素点",
     524288,
     256,
     2048,
     0.0f,
     false,
     64,
     0xC1,
     12,
     1},
    {"QK-V",
     {9600, 28800, 57600, 115200},
     4,
     3,
     "Flash",
     false,
     true,
     true,
     true,
     "最大控制：1024K象素点",
     1048576,
     512,
     4096,
     40.0f,
     true,
     64,
     0xC1,
     15,
     1},
}};

// The model's row of the table; null for a model number the table lacks.
inline const ModelInfo* ModelOf(int model) {
  return model >= 0 && model < kModelCount ? &kModels[static_cast<std::size_t>(model)] : nullptr;
}

inline constexpr std::int32_t kWidthMin = 64, kWidthMax = 4096, kHeightMin = 16, kHeightMax = 512,
                              kSizeStep = 16;
inline constexpr std::array<std::int32_t, 3> kMemorySizes{512, 1024, 2048};
inline constexpr std::array<const char*, 4> kBaudCodes{"00", "10", "01",
                                                       "11"};  // least significant bit first

// DividerCode packs the clock divider with the row order.
struct DividerChoice {
  int dividerIndex;   // item of Comb_Freqy
  int rowOrderIndex;  // item of Comb_DataOff
  int divider;        // what the frequency is divided by
};
// The items of the divider and row-order lists of a model.
std::span<const char* const> DividerItems(int model);
std::span<const char* const> RowOrderItems(int model);
// Decodes a code; nullopt for a code the model does not list (a model-4 code
// left behind by a change to model 2, a zeroed record), whose divider is
// unknown.
std::optional<DividerChoice> DecodeDivider(int model, std::int32_t code);
// The code for a choice of the two lists (models 0 and 1 have no row order).
std::int32_t EncodeDivider(int model, int dividerIndex, int rowOrderIndex);

// The derived figures as the dialog shows them.
struct ScanFigures {
  std::string frequencyText;  // Lbl_Smdp
  std::string refreshText;    // Lbl_Sxzp
  bool refreshRed = false;    // a refresh of 60 Hz or less flickers
  std::optional<std::int32_t> refresh;
};
// Frequency and refresh for a width x height screen with a divider code; a
// divider the model does not list gives the texts of an unknown figure, never
// a division by zero.
ScanFigures ComputeScanFigures(int model, std::int32_t dividerCode, std::int32_t width, std::int32_t height);
// The number between "扫描点频：" and "MHz" for a frequency f in MHz, as the
// cards' manual rounds it (to a tenth, the second decimal deciding).
std::string FrequencyNumberText(float f);
// Refresh in Hz of a frequency f over width x height pixels, rounded half to
// even; nullopt for an empty screen.
std::optional<std::int32_t> RefreshRate(float f, std::int32_t width, std::int32_t height, bool doubled);

// Pages the card memory holds for the record's width, height and colour mode,
// at most 255; 0 for a colour mode or size that gives no page size.
std::int32_t PageCapacity(const TScreenRecord& record);
std::string MaxPageText(std::int32_t pages);                          // Lbl_MaxPage
std::string PixelCountText(std::int32_t width, std::int32_t height);  // Lbl_ConArea

// Value as binary digits, most significant first, no leading zeros; 0 is "0".
std::string AddressBits(std::uint32_t value);
// The six address switches of a 0-based screen index, least significant first.
std::string AddressSwitches(int index);
