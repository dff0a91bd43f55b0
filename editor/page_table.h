#pragma once
// The effect memory of the current screen's main area: one record per page
// number, and the values of the page shown in the editor.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Page numbers of the main area run 1..255: C is one byte in Ping<N>.imf.
inline constexpr int kMaxMainPages = 255;
// SourceName is a length byte with room for 70 characters.
inline constexpr std::size_t kSourceNameRoom = 70;

struct TPageRecord {
  std::string SourceName;  // GBK path of the page's source file; empty = nothing remembered
  std::int32_t InEffect = 0;
  std::int32_t RunSpeed = 0;
  std::int32_t StayTime = 1;
  bool operator==(const TPageRecord&) const = default;
};

// Indexed by page number 1..255; slot 0 is not used.
using TPageTable = std::array<TPageRecord, kMaxMainPages + 1>;

inline void ResetPageRecord(TPageRecord& r) {
  r = TPageRecord{};
}
// Resets records `from`..255.
void ResetPageTable(TPageTable& table, int from = 1);
// A path cut to the record's room without splitting a double-byte character.
std::string PageSourceName(const std::string& gbkPath);
