#include "platform/rtf_writer.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "platform/gbk.h"

namespace {

void HexByte(std::string& out, unsigned char c) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\'%02x", c);
  out += buf;
}

// A font name in the bytes of its charset's code page, as the font table
// holds it. ';' would end the entry, so it cannot be part of a name.
std::string FontNameBytes(const std::string& utf8, int charset) {
  const int cp = CodePageOfCharset(charset);
  if (cp == 0 || cp == 936) return Utf8ToGbk(utf8);
  std::string out;
  try {
    TextConverter cv(CodePageName(cp).c_str(), "UTF-8");
    const char* in = utf8.data();
    std::size_t left = utf8.size();
    while (!cv.Convert(in, left, out)) {
      // Skip the whole character the code page cannot hold.
      out += '?';
      do {
        ++in;
        --left;
      } while (left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
  } catch (const std::runtime_error&) {
    for (unsigned char c : utf8) out += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return out;
}

void FontName(std::string& out, const std::string& bytes) {
  for (unsigned char c : bytes) {
    if (c == ';') continue;
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x80 || c < 0x20) {
      HexByte(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
}

// Decodes one UTF-8 character at `i`; invalid bytes give U+FFFD.
std::uint32_t NextCodePoint(const std::string& s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  std::uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

void UnicodeUnit(std::string& out, std::uint32_t unit) {
  // \u takes a signed 16-bit value; the one fallback byte follows (\uc1).
  const int v = unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
  out += "\\u" + std::to_string(v) + "?";
}

void Character(std::string& out, std::uint32_t cp) {
  if (cp == '\\' || cp == '{' || cp == '}') {
    out += '\\';
    out += static_cast<char>(cp);
  } else if (cp == '\t') {
    out += "\\tab ";
  } else if (cp < 0x20) {
    // Line ends cannot stand inside a run; other controls show nothing.
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x10000) {
    UnicodeUnit(out, cp);
  } else {
    const std::uint32_t v = cp - 0x10000;
    UnicodeUnit(out, 0xD800 + (v >> 10));
    UnicodeUnit(out, 0xDC00 + (v & 0x3FF));
  }
}

// A code of the Symbol font: its bytes read as the signs it draws.
void SymbolCode(std::string& out, unsigned char code) {
  if (code < 0x7F)
    Character(out, code);
  else
    HexByte(out, code);
}

// Text in the Symbol font. Its bytes, and a \uN below 256, read as the signs
// the font draws at those codes, so a sign it draws goes out as its code:
// "×" written as \u215 would read back as the sign at 0xD7. Where the text
// shows a stand-in ("·" for the bullet, "?" for a sign GBK lacks), the
// character the document holds is the one written. Any other character goes
// out as in every font, an ASCII letter as its byte: the font draws that as
// the sign at its code, and it reads back so.
void SymbolText(std::string& out, const RtfRun& run) {
  auto held = run.held.begin();
  for (std::size_t at = 0; at < run.text.size();) {
    const std::size_t n = GbkCharBytes(run.text, at);
    while (held != run.held.end() && held->at < at) ++held;
    const unsigned char heldCode = held != run.held.end() && held->at == at ? SymbolCodeOf(held->ch) : 0;
    if (heldCode) {
      SymbolCode(out, heldCode);
    } else {
      const std::string utf8 = GbkToUtf8(std::string_view(run.text).substr(at, n));
      for (std::size_t i = 0; i < utf8.size();) {
        const std::uint32_t cp = NextCodePoint(utf8, i);
        if (const unsigned char code = SymbolCodeOf(cp))
          SymbolCode(out, code);
        else
          Character(out, cp);
      }
    }
    at += n;
  }
}

void RunText(std::string& out, const RtfRun& run) {
  if (DrawsSymbolSigns(run.format.face)) {
    SymbolText(out, run);
    return;
  }
  const std::string utf8 = GbkToUtf8(run.text);
  for (std::size_t i = 0; i < utf8.size();) Character(out, NextCodePoint(utf8, i));
}

struct FontKey {
  std::string face;
  int charset;
  bool operator==(const FontKey&) const = default;
};

class Writer {
 public:
  explicit Writer(const RtfDocument& doc) : doc_(doc) {
    // The default face comes first, so \deff0 names it.
    FontOf(RtfCharFormat{});
    for (const RtfParagraph& p : doc.paragraphs) {
      for (const RtfRun& r : p.runs) Register(r.format);
      Register(p.endFormat);
    }
  }

  std::string Write() {
    std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl";
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" + std::to_string(fonts_[i].charset) + " ";
      FontName(out, FontNameBytes(fonts_[i].face, fonts_[i].charset));
      out += ";}";
    }
    out += "}\r\n{\\colortbl ;";
    for (const RtfColour& c : colours_)
      out += "\\red" + std::to_string(c.red) + "\\green" + std::to_string(c.green) + "\\blue" +
             std::to_string(c.blue) + ";";
    out += "}\r\n\\viewkind4";
    for (const RtfParagraph& p : doc_.paragraphs) Paragraph(out, p);
    out += "}\r\n";
    return out;
  }

 private:
  void Register(const RtfCharFormat& f) {
    FontOf(f);
    ColourOf(f.colour);
  }

  int FontOf(const RtfCharFormat& f) {
    const FontKey key{f.face, f.charset};
    auto it = std::find(fonts_.begin(), fonts_.end(), key);
    if (it != fonts_.end()) return static_cast<int>(it - fonts_.begin());
    fonts_.push_back(key);
    return static_cast<int>(fonts_.size()) - 1;
  }

  int ColourOf(const RtfColour& c) {
    if (c.automatic) return 0;
    auto it = std::find(colours_.begin(), colours_.end(), c);
    if (it != colours_.end()) return static_cast<int>(it - colours_.begin()) + 1;
    colours_.push_back(c);
    return static_cast<int>(colours_.size());
  }

  void Format(std::string& out, const RtfCharFormat& f) {
    if (current_ && *current_ == f) return;
    out += "\\f" + std::to_string(FontOf(f));
    out += "\\fs" + std::to_string(std::clamp(f.halfPoints, 1, kMaxHalfPoints));
    out += "\\cf" + std::to_string(ColourOf(f.colour));
    out += f.bold ? "\\b" : "\\b0";
    out += f.italic ? "\\i" : "\\i0";
    out += f.strikeOut ? "\\strike" : "\\strike0";
    out += f.underline ? "\\ul " : "\\ulnone ";
    current_ = f;
  }

  static void Spacing(std::string& out, int rule, int value) {
    switch (rule) {
      case 1: out += "\\sl360\\slmult1"; break;
      case 2: out += "\\sl480\\slmult1"; break;
      case 3:
        if (value > 0) out += "\\sl" + std::to_string(std::min(value, kMaxSpacingTwips)) + "\\slmult0";
        break;
      case 4:
        if (value > 0) out += "\\sl-" + std::to_string(std::min(value, kMaxSpacingTwips)) + "\\slmult0";
        break;
      case 5:
        // Twentieths of a line as twips of a 12-point line, the reader's measure.
        if (value > 0)
          out += "\\sl" + std::to_string(std::min(value, kMaxSpacingTwips / 12) * 12) + "\\slmult1";
        break;
      default: break;
    }
  }

  void Paragraph(std::string& out, const RtfParagraph& p) {
    out += "\\pard";
    switch (p.align) {
      case RtfAlign::Left: out += "\\ql"; break;
      case RtfAlign::Centre: out += "\\qc"; break;
      case RtfAlign::Right: out += "\\qr"; break;
      case RtfAlign::Justify: out += "\\qj"; break;
    }
    Spacing(out, p.lineRule, p.lineValue);
    out += ' ';
    for (const RtfRun& r : p.runs) {
      if (r.text.empty()) continue;
      Format(out, r.format);
      RunText(out, r);
    }
    Format(out, p.endFormat);
    out += "\\par\r\n";
  }

  const RtfDocument& doc_;
  std::vector<FontKey> fonts_;
  std::vector<RtfColour> colours_;
  std::optional<RtfCharFormat> current_;
};

}  // namespace

std::string WriteRtf(const RtfDocument& doc) {
  return Writer(doc).Write();
}
