/*
 * Converts text between GBK and UTF-8 with iconv, through converters opened once per thread and
 * direction. Convert feeds a whole input through a fixed buffer and stops at the first byte it
 * cannot take. The public functions loop around it, emitting a replacement, skipping the offending
 * sequence and resuming from there. CodePageName maps code-page numbers to iconv names, and
 * GbkCutLength finds a byte limit that does not split a two-byte character.
 */
#include "platform/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

// Throws when iconv has no such conversion, so a constructed converter always holds an open
// descriptor.
TextConverter::TextConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
  if (cd_ == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
}

TextConverter::~TextConverter() {
  iconv_close(static_cast<iconv_t>(cd_));
}

bool TextConverter::Convert(const char*& in, std::size_t& inLeft, std::string& out) {
  const auto cd = static_cast<iconv_t>(cd_);
  char buffer[1024];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    char* inPtr = const_cast<char*>(in);
    const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    in = inPtr;
    // E2BIG only means the buffer filled: its bytes are already appended, so the loop goes on. Any
    // other error resets the shift state and leaves `in` at the byte that stopped it.
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      return false;
    }
  }
  char* outPtr = buffer;
  std::size_t outLeft = sizeof buffer;
  // The final call with no input writes any closing shift sequence the target encoding needs.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
  return true;
}

std::string CodePageName(int codePage) {
  switch (codePage) {
    case 936: return "GBK";
    case 10000: return "MACINTOSH";
    // The Mac's Far East code pages are the byte encodings of their Windows
    // counterparts with a few additions of the Mac's own.
    case 10001: return "SHIFT_JIS";
    case 10002: return "BIG5";
    case 10003: return "EUC-KR";
    case 10008: return "GB2312";
    case 10007: return "MAC-CYRILLIC";
    case 10017: return "MAC-UK";
    case 10029: return "MAC-CENTRALEUROPE";
    case 10079: return "MAC-IS";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 20932:
    case 51932: return "EUC-JP";
    case 20936:
    case 51936: return "GB2312";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 50220:
    case 50221:
    case 50222: return "ISO-2022-JP";
    case 50225: return "ISO-2022-KR";
    case 65001: return "UTF-8";
    default: break;
  }
  // Example: 28591 gives ISO-8859-1 and 28605 gives ISO-8859-15; unlisted numbers fall to CP plus
  // the number, so 1252 gives CP1252.
  if (codePage >= 28591 && codePage <= 28599) return "ISO-8859-" + std::to_string(codePage - 28590);
  if (codePage == 28603 || codePage == 28605) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

namespace {

// One converter of each direction per thread, opened at first use: text is
// converted in many short pieces, and descriptors must not be shared between
// threads.
TextConverter& GbkToUtf8Converter() {
  thread_local TextConverter cv("UTF-8", "GBK");
  return cv;
}
TextConverter& Utf8ToGbkConverter() {
  thread_local TextConverter cv("GBK", "UTF-8");
  return cv;
}

std::size_t Utf8SequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// The character of a whole UTF-8 sequence; 0 for one that is cut short,
// malformed or beyond Unicode.
char32_t Utf8Character(std::string_view seq) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(seq[i]); };
  if (seq.empty() || seq.size() != Utf8SequenceLength(b(0))) return 0;
  if (seq.size() == 1) return b(0) < 0x80 ? b(0) : 0;
  // The lead keeps 7 minus the length bits: C3 A9 gives 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 =
  // 0xE9.
  char32_t c = b(0) & (0x7F >> seq.size());
  for (std::size_t i = 1; i < seq.size(); ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i) & 0x3F);
  }
  return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0 : c;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  TextConverter& cv = GbkToUtf8Converter();
  std::string out;
  const char* in = gbk.data();
  std::size_t left = gbk.size();
  while (left > 0) {
    if (cv.Convert(in, left, out)) break;
    out += "\xEF\xBF\xBD";  // U+FFFD for the byte iconv could not take
    const unsigned char c = static_cast<unsigned char>(*in);
    // A lead byte with its trail still present is skipped as one two-byte character, so one bad
    // character makes one replacement.
    const std::size_t skip = (IsGbkLeadByte(c) && left >= 2) ? 2 : 1;
    in += skip;
    left -= skip;
  }
  return out;
}

namespace {

// `lacking(at, ch)` for each character GBK lacks, where it wants them.
template <typename Lacking>
std::string Utf8ToGbkReporting(std::string_view utf8, Lacking&& lacking) {
  TextConverter& cv = Utf8ToGbkConverter();
  std::string out;
  const char* in = utf8.data();
  std::size_t left = utf8.size();
  while (left > 0) {
    if (cv.Convert(in, left, out)) break;
    // `min` keeps a sequence cut short by the end inside the input; Utf8Character returns 0 for
    // it, so it is not reported.
    const std::size_t skip = std::min(left, Utf8SequenceLength(static_cast<unsigned char>(*in)));
    // Malformed bytes are no character the text holds.
    if (const char32_t c = Utf8Character(std::string_view(in, skip))) lacking(out.size(), c);
    // The '?' sits at the GBK offset that was just passed to `lacking`.
    out += '?';
    in += skip;
    left -= skip;
  }
  return out;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  return Utf8ToGbkReporting(utf8, [](std::size_t, char32_t) {});
}

std::string Utf8ToGbk(std::string_view utf8,
                      const std::function<void(std::size_t at, char32_t ch)>& lacking) {
  return Utf8ToGbkReporting(utf8, [&](std::size_t at, char32_t c) {
    if (lacking) lacking(at, c);
  });
}

// True only when the whole text converts in one pass; the output is discarded, and empty text
// gives true.
bool FitsGbk(std::string_view utf8) {
  TextConverter& cv = Utf8ToGbkConverter();
  std::string out;
  const char* in = utf8.data();
  std::size_t left = utf8.size();
  return cv.Convert(in, left, out);
}

std::size_t GbkCutLength(std::string_view gbk, std::size_t maxBytes) {
  if (maxBytes >= gbk.size()) return gbk.size();
  std::size_t i = 0;
  // Example: the bytes 41, a lead byte and its trail with maxBytes 2 give 1, since the two-byte
  // character would end past the limit.
  while (i < maxBytes) {
    const std::size_t step = IsGbkLeadByte(static_cast<unsigned char>(gbk[i])) ? 2 : 1;
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}
