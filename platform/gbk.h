#pragma once
// Stored and sent text is GBK (code page 936) bytes held in std::string.
// Conversion to UTF-8 happens here, and to QString only in
// platform/render/qt_text.h.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A byte that starts a double-byte character (0x81..0xFE).
inline bool IsGbkLeadByte(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}

// The bytes of the character at byte `at` of GBK text, as it decodes: a lead
// byte and the next, or one byte.
inline std::size_t GbkCharBytes(std::string_view gbk, std::size_t at) {
  return IsGbkLeadByte(static_cast<unsigned char>(gbk[at])) && at + 1 < gbk.size() ? 2 : 1;
}

// Invalid or truncated sequences become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);
// Characters GBK cannot hold become '?'. Invalid UTF-8 bytes become '?'.
std::string Utf8ToGbk(std::string_view utf8);
// The same, and tells `lacking` of each character GBK cannot hold: the byte
// of the result where its '?' stands, and the character.
std::string Utf8ToGbk(std::string_view utf8, const std::function<void(std::size_t at, char32_t ch)>& lacking);
// True when every character of the UTF-8 text has a GBK form.
bool FitsGbk(std::string_view utf8);

// An iconv conversion opened once and used for many texts: opening one costs
// far more than converting a short text. Not for concurrent use.
class TextConverter {
 public:
  // Throws std::runtime_error when iconv cannot convert between the two.
  TextConverter(const char* to, const char* from);
  ~TextConverter();
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;

  // Converts as much as possible into `out`; false at an invalid or
  // incomplete sequence, leaving `in` at the offending byte and the
  // converter ready for the next text. At the end of the text what the
  // converter still holds is written out: a code page that combines
  // accents keeps the last letter back until it knows none follows.
  bool Convert(const char*& in, std::size_t& inLeft, std::string& out);

 private:
  void* cd_;
};

// The name iconv knows a Windows code page by ("CP1252", "GBK" for 936,
// "MACINTOSH" for 10000); "CP<n>" for numbers it has no other name for.
std::string CodePageName(int codePage);

// The longest prefix length of at most `maxBytes` that does not end inside a
// double-byte character (lead bytes are counted from the start of the text).
std::size_t GbkCutLength(std::string_view gbk, std::size_t maxBytes);
inline std::string GbkCut(std::string_view gbk, std::size_t maxBytes) {
  return std::string(gbk.substr(0, GbkCutLength(gbk, maxBytes)));
}
